-- Run by ardour-keeps-fretlark-in-a-session.sh in Ardour's Lua session tool:
--   ardour7-lua ardour-session.lua create|reload SESSION_FOLDER
-- "create" makes a session with a strict-I/O audio track, adds Fretlark with
-- the "Sawblade Lead" preset, sets the filter cutoff to 3000 Hz from the host
-- and saves. "reload" opens that session again, plays ten seconds of
-- automation that holds the synth release at 700 ms for a moment, and saves
-- it as a snapshot.
local mode, folder = arg[1], arg[2]
local uri = "urn:brindlecot:fretlark"
local cutoff = "property-" .. uri .. ":cutoff"

local function fail(text)
    print("FAIL: " .. text)
    os.exit(1)
end

local function control(plugin, name)
    local automatable = plugin:to_automatable()
    for parameter in automatable:all_automatable_params():iter() do
        local c = automatable:automation_control(parameter, false)
        if c:name() == name then return c end
    end
    fail("the host shows no control " .. name)
end

local function report(plugin)
    local insert = plugin:to_insert()
    local info = insert:plugin(0):get_info()
    local out = insert:output_streams()
    print(string.format("class=%s instrument=%s audio_out=%d midi_out=%d",
        info.category, tostring(info:is_instrument()), out:n_audio(), out:n_midi()))
end

-- Rolls the transport until it has played the given seconds, so the plug-in
-- has run through everything the host sent it, then stops.
local function play(session, seconds)
    session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    for _ = 1, 100 do
        if session:transport_sample() >= seconds * 48000 then break end
        ARDOUR.LuaAPI.usleep(100000)
    end
    if session:transport_sample() < seconds * 48000 then fail("the transport does not roll") end
    session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    for _ = 1, 50 do
        if not session:transport_rolling() then break end
        ARDOUR.LuaAPI.usleep(100000)
    end
end

AudioEngine:set_backend("JACK", "", "")

if mode == "create" then
    local session = create_session(folder, "fretlark", 48000)
    if not session then fail("no session") end
    local track = session:new_audio_track(1, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, true):front()
    track:set_strict_io(true)
    local plugin = ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, "Sawblade Lead")
    if plugin:isnil() then fail("Ardour cannot load " .. uri .. " with the preset Sawblade Lead") end
    track:add_processor_by_index(plugin, 0, nil, true)
    report(plugin)
    control(plugin, cutoff):set_value(3000, PBD.GroupControlDisposition.NoGroup)
    -- The host hands the new value to the plug-in in its next cycles.
    play(session, 0.5)
    print(string.format("host_cutoff=%g", control(plugin, cutoff):get_value()))
    session:save_state("", false, false, false, false, false)
elseif mode == "reload" then
    local session = load_session(folder, "fretlark")
    if not session then fail("cannot reload the session") end
    local track = session:route_by_name("Guitar")
    if track:isnil() then fail("the reloaded session has no track Guitar") end
    local plugin = track:nth_plugin(0)
    if plugin:isnil() then fail("the reloaded track has no plug-in") end
    report(plugin)
    local release = control(plugin, "property-" .. uri .. ":release")
    local events = release:alist()
    events:add(Temporal.timepos_t(0), 700, false, true)
    events:add(Temporal.timepos_t(480000), 700, false, true)
    release:set_automation_state(ARDOUR.AutoState.Play)
    play(session, 0.5)
    session:save_state("reloaded", false, false, false, false, false)
else
    fail("usage: ardour-session.lua create|reload SESSION_FOLDER")
end
