-- Run by ardour-keeps-fretlark-in-a-session.sh in Ardour's Lua session tool:
--   ardour7-lua ardour-session.lua create|reload|mono SESSION_FOLDER
-- "create" makes a session with a strict-I/O mono audio track and adds
-- Fretlark; it prints what the host shows of the parameters at their
-- defaults, after the host loads the "Sawblade Lead" preset, and after the
-- host sets the filter cutoff to 3000 Hz, saving a snapshot at each stage.
-- "reload" opens that session again, prints what the host shows, plays ten
-- seconds of automation that holds the synth release at 700 ms for a moment,
-- and saves it as a snapshot. "mono" makes a session whose mono track plays
-- noise as the guitar into Fretlark at mix 0.5 and prints the energy of the
-- dry input and of the plug-in's two outputs and their difference, as mean
-- squares.
-- Values are printed as "STAGE NAME=VALUE", by the parameter's name.
local mode, folder = arg[1], arg[2]
local uri = "urn:brindlecot:fretlark"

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

local function set(plugin, name, value)
    control(plugin, name):set_value(value, PBD.GroupControlDisposition.NoGroup)
end

local function show(stage, plugin)
    local automatable = plugin:to_automatable()
    for parameter in automatable:all_automatable_params():iter() do
        local c = automatable:automation_control(parameter, false)
        print(string.format("%s %s=%.9g", stage, c:name(), c:get_value()))
    end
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
    local start = session:transport_sample()
    session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    for _ = 1, 100 do
        if session:transport_sample() >= start + seconds * 48000 then break end
        ARDOUR.LuaAPI.usleep(100000)
    end
    if session:transport_sample() < start + seconds * 48000 then fail("the transport does not roll") end
    session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    for _ = 1, 50 do
        if not session:transport_rolling() then break end
        ARDOUR.LuaAPI.usleep(100000)
    end
end

local function mono_track(session, name)
    local track = session:new_audio_track(1, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, true):front()
    track:set_strict_io(true)
    return track
end

local function add(track, processor, index, what)
    if processor:isnil() then fail("Ardour cannot load " .. what) end
    track:add_processor_by_index(processor, index, nil, true)
    return processor
end

local function save(session, snapshot)
    session:save_state(snapshot, false, false, false, false, false)
end

AudioEngine:set_backend("JACK", "", "")

if mode == "create" then
    local session = create_session(folder, "fretlark", 48000)
    if not session then fail("no session") end
    local track = mono_track(session, "Guitar")
    local plugin = add(track, ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, ""), 0, uri)
    report(plugin)
    play(session, 0.5)
    show("defaults", plugin)
    save(session, "defaults")

    local insert = plugin:to_insert()
    local preset = insert:plugin(0):preset_by_label("Sawblade Lead")
    if not preset or not preset.valid then fail("the host lists no preset Sawblade Lead") end
    if not insert:plugin(0):load_preset(preset) then fail("the host cannot load the preset Sawblade Lead") end
    play(session, 0.5)
    show("preset", plugin)
    save(session, "preset")

    set(plugin, "Filter cutoff (Hz)", 3000)
    -- The host hands the new value to the plug-in in its next cycles.
    play(session, 0.5)
    show("set", plugin)
    save(session, "")
elseif mode == "reload" then
    local session = load_session(folder, "fretlark")
    if not session then fail("cannot reload the session") end
    local track = session:route_by_name("Guitar")
    if track:isnil() then fail("the reloaded session has no track Guitar") end
    local plugin = track:nth_plugin(0)
    if plugin:isnil() then fail("the reloaded track has no plug-in") end
    report(plugin)
    show("reloaded", plugin)
    local release = control(plugin, "Synth release (ms)")
    local events = release:alist()
    events:add(Temporal.timepos_t(0), 700, false, true)
    events:add(Temporal.timepos_t(480000), 700, false, true)
    release:set_automation_state(ARDOUR.AutoState.Play)
    play(session, 0.5)
    save(session, "reloaded")
elseif mode == "mono" then
    local session = create_session(folder, "mono", 48000)
    if not session then fail("no session") end
    local track = mono_track(session, "Mono guitar")
    add(track, ARDOUR.LuaAPI.new_luaproc(session, "ACE Noise"), 0, "ACE Noise")
    local dry = add(track, ARDOUR.LuaAPI.new_luaproc(session, "Fretlark Channel Meter"), 1, "the channel meter")
    local plugin = add(track, ARDOUR.LuaAPI.new_plugin(session, uri, ARDOUR.PluginType.LV2, ""), 2, uri)
    local wet = add(track, ARDOUR.LuaAPI.new_luaproc(session, "Fretlark Channel Meter"), 3, "the channel meter")
    -- The synth stays silent without MIDI, so the outputs carry the dry guitar only.
    set(plugin, "Control source", 1)
    set(plugin, "Guitar / synth mix", 0.5)
    play(session, 0.2)
    -- The meters start again, measure while the transport rolls a second,
    -- and stop; each does so between its blocks (channel-meter.lua).
    local function sums(meter)
        local values = meter:to_insert():plugin(0):to_luaproc():shmem():to_float(0):array()
        values[5] = 1
        return values
    end
    local drySums, wetSums = sums(dry), sums(wet)
    play(session, 1)
    drySums[5], wetSums[5] = 2, 2
    for _ = 1, 100 do
        if drySums[5] == 3 and wetSums[5] == 3 then break end
        ARDOUR.LuaAPI.usleep(10000)
    end
    if drySums[5] ~= 3 or wetSums[5] ~= 3 then fail("the meters did not stop within a second") end
    if drySums[4] < 24000 or wetSums[4] < 24000 then fail("the meters measured too little") end
    -- Mean squares per sample, each meter over the samples it measured.
    print(string.format("mono dry=%.9g left=%.9g right=%.9g difference=%.9g", drySums[1] / drySums[4],
        wetSums[1] / wetSums[4], wetSums[2] / wetSums[4], wetSums[3] / wetSums[4]))
else
    fail("usage: ardour-session.lua create|reload|mono SESSION_FOLDER")
end
