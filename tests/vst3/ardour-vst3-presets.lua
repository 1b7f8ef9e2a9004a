-- Run by ardour-loads-each-vst3-preset.sh in Ardour's Lua session tool:
--   ardour7-lua ardour-vst3-presets.lua SESSION_FOLDER EXPECTED_VALUES
-- Makes a session with the VST3 on an audio track, then loads each preset
-- named in EXPECTED_VALUES (lines "PRESET<TAB>PARAMETER<TAB>VALUE", values
-- normalised) through the host's own preset loading and reads the values the
-- host then holds for the plug-in. It prints "loading PRESET" before each
-- load, "returned PRESET" when the host's call has come back and "values
-- PRESET" once the host holds every expected value, so that the calling
-- script can time each step; it waits for the values up to 8 s.
local folder, expected_file = arg[1], arg[2]

local function say(text)
    print(text)
    io.stdout:flush()
end

local function fail(text)
    say("FAIL: " .. text)
    os.exit(1)
end

local presets, order = {}, {}
for line in io.lines(expected_file) do
    local preset, parameter, value = line:match("^([^\t]+)\t([^\t]+)\t([^\t]+)$")
    if not preset then fail("cannot read the expected values: " .. line) end
    if not presets[preset] then
        presets[preset] = {}
        table.insert(order, preset)
    end
    table.insert(presets[preset], { name = parameter, value = tonumber(value) })
end

AudioEngine:set_backend("JACK", "", "")
local session = create_session(folder, "presets", 48000)
if not session then fail("no session") end
local track = session:new_audio_track(1, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front()
local processor = ARDOUR.LuaAPI.new_plugin(session, "Fretlark", ARDOUR.PluginType.VST3, "")
if processor:isnil() then fail("Ardour finds no VST3 named Fretlark") end
track:add_processor_by_index(processor, 0, nil, true)
local insert = processor:to_insert()
local plugin = insert:plugin(0)

local index_of = {}
for i = 0, plugin:parameter_count() - 1 do
    local _, descriptor = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
    index_of[descriptor[2].label] = i
end

for preset in plugin:get_info():get_presets(false):iter() do
    say("preset " .. preset.label)
end

-- The first expected value the host does not hold, as a sentence; nil when
-- it holds them all.
local function first_difference(preset)
    for _, parameter in ipairs(presets[preset]) do
        local index = index_of[parameter.name]
        if not index then return "the host shows no parameter " .. parameter.name end
        local held = ARDOUR.LuaAPI.get_plugin_insert_param(insert, index, false)
        if math.abs(held - parameter.value) > 1e-6 then
            return string.format("%s is %.6g in the host, %.6g in the preset", parameter.name, held, parameter.value)
        end
    end
    return nil
end

for _, preset in ipairs(order) do
    local record = plugin:preset_by_label(preset)
    if not record or not record.valid then fail("Ardour lists no preset " .. preset) end
    say("loading " .. preset)
    if not plugin:load_preset(record) then fail("Ardour could not load the preset " .. preset) end
    say("returned " .. preset)
    local difference = first_difference(preset)
    for _ = 1, 80 do
        if not difference then break end
        ARDOUR.LuaAPI.usleep(100000)
        difference = first_difference(preset)
    end
    if difference then fail(preset .. ": " .. difference) end
    say("values " .. preset)
end
say("done")
