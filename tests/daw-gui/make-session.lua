-- ardour7-lua make-session.lua <folder> <name> <plug-in> <type: VST3 | LV2>
-- The session the GUI test opens: 48 kHz, 120 bpm in 4/4, one stereo track
-- "Take" whose input is the Dummy backend's DC generator (+0.5 on every capture
-- port, a steady signal) heard all the time, with the plug-in (by name for
-- VST3, by URI for LV2) as its first processor.
local folder, name, plugin, kind = arg[1], arg[2], arg[3], arg[4]

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (not backend:isnil (), "no Dummy backend")
-- The GUI's engine runs on this device too; the session remembers it, and a
-- different one would make Ardour ask about it when the session opens.
assert (backend:set_device_name ("DC -6dBFS (+.5)") == 0, "the Dummy backend has no DC device")
assert (create_session (folder, name, 48000), "could not create the session")

local tracks = Session:new_audio_track (2, 2, nil, 1, "Take", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert (tracks:size () == 1, "no track")
local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin, ARDOUR.PluginType[kind], "")
assert (not proc:isnil (), "Ardour does not know " .. kind .. " plug-in " .. plugin)
assert (tracks:front ():add_processor_by_index (proc, 0, nil, true) == 0, "could not insert the plug-in")

local tempoMap = Temporal.TempoMap.fetch_writable ()
tempoMap:set_tempo (Temporal.Tempo (120, 120, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (tempoMap)

-- Input monitoring for the whole session: the track hears its input while the
-- transport rolls and while it stands. (The track's own monitoring control is
-- a real-time control and would not be saved from here.)
Session:cfg ():set_session_monitoring (ARDOUR.MonitorChoice.MonitorInput)

assert (Session:save_state ("", false, false, false, false, false) == 0, "could not save the session")
print ("session " .. Session:path ())
close_session ()
