"""A private home for Ardour 7 in which its GUI starts straight into the session
named on its command line, without a dialog, and a copy of the plug-in it finds.

What each file spares:
  - <config>/.a7 says "been here before": no first-run wizard;
  - config: the Dummy backend listed (it is hidden by default) and the engine
    started from the last state, "None (Dummy)" on its DC device at 48 kHz,
    without the Audio/MIDI Setup dialog;
  - ui_config: no plug-in scan window; how the GUI treats a closed plug-in
    window (hide it, or destroy it with the plug-in's view);
  - ui_scripts: the test's command channel (gui-channel.lua) as a callback hook.
The VST3 copy is scanned beforehand by Ardour's own scanner, so the GUI reads
its cache; Ardour finds an LV2 bundle through LV2_PATH, with no scan."""

import base64
import os
import shutil
import subprocess
import time
from pathlib import Path

from waits import StepFailed

HERE = Path(__file__).resolve().parent
VST3_SCANNER = "/usr/lib/ardour7/ardour-vst3-scanner"

ENGINE_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="DC -6dBFS (+.5)" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
"""

UI_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <UI>
    <Option name="show-plugin-scan-window" value="0"/>
    <Option name="plugin-gui-behavior" value="{behaviour}"/>
  </UI>
</Ardour>
"""

# Ardour 7.3 has 49 Lua signals; LuaTimerDS (every 100 ms) is number 47. The
# hook's "signals" is that std::bitset as text, highest bit first.
LUA_SIGNALS, LUA_TIMER_DS = 49, 47


def ui_scripts(hook_source):
    """The ui_scripts file holding one callback hook. Ardour loads the base64 text
    as a Lua chunk setting s = {n = name, s = source, f = factory, a = args} and
    calls the factory (plain source text does) to get the callback."""
    name = "LumoDrave test channel"
    state = f"s = {{}} s['n'] = '{name}' s['s'] = [==[{hook_source}]==] s['f'] = [==[{hook_source}]==] s['a'] = {{}}"
    mask = "".join("1" if bit == LUA_TIMER_DS else "0" for bit in reversed(range(LUA_SIGNALS)))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<UIScripts>\n  <ActionHooks>\n'
            f'    <LuaCallback lua="Lua 5.3" id="990001" name="{name}" signals="{mask}">'
            f'{base64.b64encode(state.encode()).decode()}</LuaCallback>\n'
            '  </ActionHooks>\n</UIScripts>\n')


class ArdourHome:
    def __init__(self, folder: Path):
        self.folder = folder
        self.config = folder / ".config" / "ardour7"
        self.plugins = folder / "plugins"
        self.channel = folder / "channel"

    def env(self):
        """What every Ardour program run here needs, besides DISPLAY."""
        return {
            "HOME": str(self.folder),
            "XDG_CONFIG_HOME": str(self.folder / ".config"),
            "XDG_CACHE_HOME": str(self.folder / ".cache"),
            "XDG_DATA_HOME": str(self.folder / ".local" / "share"),
            "VST3_PATH": str(self.plugins / "vst3"),
            "LV2_PATH": str(self.plugins / "lv2"),
            "LUMODRAVE_GUI_CHANNEL": str(self.channel),
        }

    def make(self, gui_behaviour):
        for d in (self.config, self.folder / ".cache", self.folder / ".local" / "share",
                  self.plugins / "vst3", self.plugins / "lv2", self.channel):
            d.mkdir(parents=True, exist_ok=True)
        (self.config / ".a7").touch()
        (self.config / "config").write_text(ENGINE_CONFIG)
        self.set_gui_behaviour(gui_behaviour)
        (self.config / "ui_scripts").write_text(ui_scripts((HERE / "gui-channel.lua").read_text()))

    def set_gui_behaviour(self, behaviour):
        """PluginGUIHide (Ardour's default: a closed plug-in window is only hidden)
        or PluginGUIDestroyAny (the window and the plug-in's view go each time)."""
        path = self.config / "ui_config"
        if path.exists() and "plugin-gui-behavior" in path.read_text():
            text = path.read_text()
            start = text.index('<Option name="plugin-gui-behavior"')
            end = text.index("/>", start) + 2
            path.write_text(text[:start] + f'<Option name="plugin-gui-behavior" value="{behaviour}"/>' + text[end:])
        else:
            path.write_text(UI_CONFIG.format(behaviour=behaviour))

    def add_plugin(self, bundle: Path, kind):
        """Copies the bundle into the home's plug-in folder; scans a VST3 copy."""
        copy = self.plugins / kind.lower() / bundle.name
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(bundle, copy, symlinks=True)
        # Ardour trusts a VST3 cache entry only if it is newer than the module, to
        # the second, and the scanner dates its entry to the second it runs:
        # the copy is dated a minute back so it never looks newer than its scan.
        a_minute_ago = time.time() - 60
        for root, dirs, files in os.walk(copy):
            for entry in dirs + files:
                os.utime(os.path.join(root, entry), (a_minute_ago, a_minute_ago), follow_symlinks=False)
        os.utime(copy, (a_minute_ago, a_minute_ago))
        if kind == "VST3":
            env = dict(os.environ, **self.env(), LD_LIBRARY_PATH="/usr/lib/ardour7")
            env.pop("DISPLAY", None)
            out = subprocess.run([VST3_SCANNER, str(copy)], env=env, capture_output=True, text=True, timeout=120)
            if out.returncode != 0:
                raise StepFailed(f"Ardour's VST3 scanner failed on {copy} (status {out.returncode}):\n{out.stdout}{out.stderr}")
        return copy
