-- LumoDrave inside Ardour 7, headless, on the "None (Dummy)" backend: what the
-- DAW tests (ArdourTests.cpp for the VST3, ArdourLv2Tests.cpp for the LV2) ask
-- of Ardour. Run by ardour7-lua, <format> vst3 or lv2:
--
--   lumodrave-session.lua create <format> <folder> <name> <rate> <bpm> <mix %> <samples>
--       a session at <rate> with one stereo track and LumoDrave on it; Mix set
--       through Ardour's control of the parameter; the tempo set to <bpm>; a
--       take recorded from the backend's DC generator (+0.5 on every input); the
--       track bounced with processing over its first <samples>; saved.
--   lumodrave-session.lua reopen <format> <folder> <name> <samples>
--       the saved session in this fresh process: Mix as Ardour now holds it,
--       and, for <samples> above 0, the same bounce again.
--
-- Ardour's control of Mix: for the VST3 the plug-in's parameter 0, normalised
-- (0..1); for the LV2 the control Ardour makes of its lv2:Parameter, in percent.
-- What Ardour says goes to standard output as lines "lumodrave <what> <values>".

local trackName = "Take"
local lv2Uri = "urn:zembrix:lumodrave"
local dcInput = "DC -6dBFS (+.5)"
-- Ardour 7 bounces a track offline in blocks of this many samples from the
-- start of the range; the plug-in's transport is Ardour's position at each.
local bounceBlock = 8192

local function say (...)
	print ("lumodrave " .. table.concat ({ ... }, " "))
end

local function startEngine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	assert (not backend:isnil (), "no Dummy backend")
	-- Every capture port of this device plays a constant +0.5.
	assert (backend:set_device_name (dcInput) == 0, "the Dummy backend has no device " .. dcInput)
end

local function lumoDrave (track)
	local proc = track:nth_plugin (0)
	assert (not proc:isnil () and proc:name () == "LumoDrave", "LumoDrave is not on the track")
	return proc
end

-- Ardour's own control of Mix, and the value it takes for a Mix in percent.
local function mixControl (format, proc)
	local automatable = proc:to_insert ():to_automatable ()
	if format == "vst3" then
		return automatable:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, 0), false), 0.01
	end
	-- An lv2:Parameter becomes a property control (PluginPropertyAutomation, 8) named after its URI.
	for p in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (p, false)
		if p:type () == 8 and control:name () == "property-" .. lv2Uri .. ":mix" then
			return control, 1
		end
	end
	error ("Ardour made no control of the LV2 plug-in's Mix")
end

-- A VST3's parameters, as Ardour holds them (an LV2's ports are not its parameters).
local function sayParameters (proc)
	local plugin = proc:to_insert ():plugin (0)
	local automatable = proc:to_insert ():to_automatable ()
	for i = 0, plugin:parameter_count () - 1 do
		local control = automatable:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
		say ("parameter", i, string.format ("%.9g", control:get_value ()), plugin:parameter_label (i))
	end
end

-- Rolls the transport from the start with the track armed, until the take is
-- `samples` long and a little more. Recording runs in real time.
local function recordTake (track, samples)
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:goto_start ()
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)

	local rate = Session:nominal_sample_rate ()
	local deadline = ARDOUR.LuaAPI.monotonic_time () + (samples / rate + 30) * 1e6
	while Session:transport_sample () < samples + rate / 4 do
		assert (ARDOUR.LuaAPI.monotonic_time () < deadline, "the transport did not roll")
		sleep (0.05)
	end

	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	while not Session:transport_stopped () do
		assert (ARDOUR.LuaAPI.monotonic_time () < deadline, "the transport did not stop")
		sleep (0.05)
	end
	Session:disable_record (false, false)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)

	-- Ardour runs the plug-in while the transport stands, and starts an LV2's
	-- bounce from where it stands: a second (two beats) brings its envelope to rest.
	sleep (1)

	-- Regions fade in and out by default; the test wants the plain signal.
	for region in track:playlist ():region_list ():iter () do
		local audio = region:to_audioregion ()
		audio:set_fade_in_active (false)
		audio:set_fade_out_active (false)
		say ("take", region:position ():samples (), region:length ():samples (),
		     tostring (audio:fade_in_active ()), tostring (audio:fade_out_active ()))
	end
end

-- Bounces with processing: the track's processors up to its main outputs.
local function bounce (track, samples)
	local map = Temporal.TempoMap.read ()
	for start = 0, samples - 1, bounceBlock do
		-- Ardour hands a VST3 this position as beats plus ticks over 1920, and an
		-- LV2 the same as bar, beat and ticks.
		local bbt = map:bbt_at (Temporal.timepos_t (start))
		say ("block", start, map:quarters_at_sample (start):str (), bbt.bars, bbt.beats, bbt.ticks)
	end

	local region = track:bounce_range (0, samples, ARDOUR.InterThreadInfo (), track:main_outs (), false, "lumodrave")
	assert (not region:isnil (), "the bounce made no region")
	for channel = 0, region:to_audioregion ():n_channels () - 1 do
		say ("bounce", channel, region:source (channel):to_filesource ():path ())
	end
end

local function create (format, folder, name, rate, tempo, mix, samples)
	startEngine ()
	assert (create_session (folder, name, rate), "could not create the session")

	local type = format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.type == type and info.name == "LumoDrave" then
			say ("plugin", info.unique_id, info.path)
		end
	end

	local tracks = Session:new_audio_track (2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	assert (tracks:size () == 1, "could not add the track")
	local track = tracks:front ()

	local proc = ARDOUR.LuaAPI.new_plugin (Session, format == "vst3" and "LumoDrave" or lv2Uri, type, "")
	assert (not proc:isnil (), "Ardour does not know LumoDrave")
	assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "could not insert LumoDrave")
	if format == "vst3" then
		sayParameters (proc)
	end

	local control, perPercent = mixControl (format, lumoDrave (track))
	control:set_value (mix * perPercent, PBD.GroupControlDisposition.NoGroup)
	say ("mix", string.format ("%.9g", control:get_value ()))

	local writable = Temporal.TempoMap.fetch_writable ()
	writable:set_tempo (Temporal.Tempo (tempo, tempo, 4), Temporal.timepos_t (0))
	Temporal.TempoMap.update (writable)
	say ("tempo", string.format ("%.9g", Temporal.TempoMap.read ():quarters_per_minute_at (Temporal.timepos_t (0))))

	recordTake (track, samples)
	bounce (track, samples)
	assert (Session:save_state ("", false, false, false, false, false) == 0, "could not save the session")
	close_session ()
	say ("done")
end

local function reopen (format, folder, name, samples)
	startEngine ()
	assert (load_session (folder, name), "could not load the session")
	local track = Session:route_by_name (trackName):to_track ()
	if samples > 0 then
		bounce (track, samples)
	end
	-- After the bounce: an LV2 plug-in tells Ardour its restored Mix from its first run.
	say ("mix", string.format ("%.9g", mixControl (format, lumoDrave (track)):get_value ()))
	close_session ()
	say ("done")
end

local mode, format = arg[1], arg[2]
assert (format == "vst3" or format == "lv2", "the format is vst3 or lv2")
if mode == "create" then
	create (format, arg[3], arg[4], math.tointeger (tonumber (arg[5])), tonumber (arg[6]), tonumber (arg[7]), math.tointeger (tonumber (arg[8])))
elseif mode == "reopen" then
	reopen (format, arg[3], arg[4], math.tointeger (tonumber (arg[5])))
else
	error ("usage: lumodrave-session.lua create <format> <folder> <name> <rate> <bpm> <mix %> <samples> | reopen <format> <folder> <name> <samples>")
end
