"""What differs between the VST3 and the LV2 plug-in in Ardour: how the session
names it, its window's title, and Ardour's control of Mix.

VST3: Ardour's control is parameter 0 of the plug-in, holding Mix normalised
(0 .. 1). It follows the knob, so a drag is read back through it.
LV2: Mix is an lv2:Parameter, which Ardour 7.3 makes a "property" control
(automation type 8, PluginPropertyAutomation) named "property-<uri>:mix",
holding plain percent. Setting it reaches the plug-in; but Ardour 7.3 does not
update that control from what the plug-in reports back (the patch:Set it sends
goes only to Ardour's own property table), so after a drag Mix is read from the
saved session instead: the plug-in's state that Ardour's Save writes."""

from dataclasses import dataclass
from pathlib import Path

import saved_lv2_state
from ardour_session import SESSION_NAME

LV2_URI = "urn:zembrix:lumodrave"

TRACK = 'Session:route_by_name ("Take"):to_track ():nth_plugin (0)'

VST3_MIX = f"""local c = {TRACK}:to_insert ():to_automatable ():automation_control (
    Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, 0), false)
assert (not c:isnil (), "no control of parameter 0")
"""

LV2_MIX = f"""local a = {TRACK}:to_insert ():to_automatable ()
local c
for p in a:all_automatable_params ():iter () do
  local k = a:automation_control (p, false)
  if p:type () == 8 and not k:isnil () and k:name () == "property-{LV2_URI}:mix" then c = k end
end
assert (c, "no property control property-{LV2_URI}:mix")
"""


@dataclass
class PluginFormat:
    kind: str            # "VST3" or "LV2", as ARDOUR.PluginType names it
    bundle: Path
    plugin: str          # what ARDOUR.LuaAPI.new_plugin takes: the name (VST3) or the URI (LV2)
    mix_lua: str         # Lua that sets local c to Ardour's control of Mix
    percent_per_unit: float  # Ardour's value of that control times this is percent

    @property
    def window_title(self):
        """Ardour's plug-in window: "<track>: <plug-in> (by <maker>) [<format>]" (a regex)."""
        return rf"^Take: LumoDrave \(by Zembrix\) \[{self.kind}\]$"

    def ardour_mix(self, gui):
        """Mix in percent as Ardour's control holds it."""
        return float(gui.lua(self.mix_lua + "say (string.format ('%.6f', c:get_value ()))")[0]) * self.percent_per_unit

    def set_ardour_mix(self, gui, percent):
        gui.lua(self.mix_lua + f"c:set_value ({percent / self.percent_per_unit:.6f}, PBD.GroupControlDisposition.NoGroup)")

    def mix_as_ardour_knows_it(self, gui, session_folder: Path):
        """(percent, where it was read): Ardour's control for VST3; the session as
        Ardour's Save writes it for LV2."""
        if self.kind == "VST3":
            return self.ardour_mix(gui), "Ardour's control of parameter 0"
        gui.save()
        return (saved_lv2_state.saved_mix(session_folder / f"{SESSION_NAME}.ardour", LV2_URI),
                "the plug-in's state in the saved session")


def vst3(bundle):
    return PluginFormat("VST3", Path(bundle), "LumoDrave", VST3_MIX, 100.0)


def lv2(bundle):
    return PluginFormat("LV2", Path(bundle), LV2_URI, LV2_MIX, 1.0)
