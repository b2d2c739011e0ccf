-- A way in for the test, loaded by Ardour's GUI as a Lua callback hook (this
-- is the factory's body: it returns the callback). Ten times a second
-- (LuaSignal.LuaTimerDS, in the GUI thread) it looks for <dir>/cmd-<n>.lua, the
-- next command in sequence, runs it with pcall and writes what it said, then
-- "ok" or "error <message>", to <dir>/out-<n>.txt by a rename, so the test
-- never reads half an answer. <dir> is $LUMODRAVE_GUI_CHANNEL.
local dir = os.getenv ("LUMODRAVE_GUI_CHANNEL")
local done = 0
return function (signal, ref, ...)
	if signal ~= LuaSignal.LuaTimerDS or not dir then return end
	local f = io.open (dir .. "/cmd-" .. (done + 1) .. ".lua", "r")
	if not f then return end
	local code = f:read ("a")
	f:close ()
	done = done + 1
	local lines = {}
	local env = setmetatable ({}, { __index = _ENV })
	env.say = function (...)
		local parts = {}
		for i = 1, select ("#", ...) do parts[#parts + 1] = tostring ((select (i, ...))) end
		lines[#lines + 1] = table.concat (parts, " ")
	end
	local chunk, err = load (code, "=cmd-" .. done, "t", env)
	local ok = false
	if chunk then ok, err = pcall (chunk) end
	lines[#lines + 1] = ok and "ok" or ("error " .. tostring (err))
	local tmp = dir .. "/out-" .. done .. ".tmp"
	local o = io.open (tmp, "w")
	o:write (table.concat (lines, "\n"), "\n")
	o:close ()
	os.rename (tmp, dir .. "/out-" .. done .. ".txt")
end
