-- One headless Ardour session for a VST 2 plug-in, run by ardour7-lua (hosts.py):
-- a stereo track plays the test signal (the DSP script "Vandrel test signal"),
-- the plug-in is inserted after it, and the session is exported as 32-bit float.
-- arg: 1 plug-in path, 2 session folder, 3 export folder, 4 export preset id,
--      5 program number or "-", 6 frames to export, 7 "insert" or "bypass",
--      8... parameter settings "index=value"
local plugin_path, session_dir, export_dir, preset_id = arg[1], arg[2], arg[3], arg[4]
local program, frames, mode = arg[5], tonumber(arg[6]), arg[7]

assert(AudioEngine:set_backend("JACK", "", ""), "no JACK backend")
AudioEngine:start(false)
assert(AudioEngine:running(), "the audio engine did not start")
assert(create_session(session_dir, "realhost", 44100), "no session")

-- The scanner was shown this one plug-in only.
local info = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == ARDOUR.PluginType.LXVST then info = p end
end
if not info then
  print("ardour: not listed")
  close_session()
  return
end
print(string.format("ardour: listed name=%s\tmaker=%s\tid=%s\tinputs=%d\toutputs=%d",
  info.name, info.creator, info.unique_id, info.n_inputs:n_audio(), info.n_outputs:n_audio()))
for preset in info:get_presets(false):iter() do
  print(string.format("ardour: program %s", preset.label))
end

local track = Session:new_audio_track(2, 2, nil, 1, "realhost", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true):front()
local signal = ARDOUR.LuaAPI.new_plugin(Session, "Vandrel test signal", ARDOUR.PluginType.Lua, "")
assert(not signal:isnil(), "the test signal script is missing")
assert(track:add_processor_by_index(signal, 0, nil, true) == 0, "could not insert the test signal")

if mode == "insert" then
  local processor = ARDOUR.LuaAPI.new_plugin(Session, info.unique_id, ARDOUR.PluginType.LXVST, "")
  assert(not processor:isnil(), "could not instantiate the plug-in")
  assert(track:add_processor_by_index(processor, 1, nil, true) == 0, "could not insert the plug-in")
  local plugin = processor:to_insert():plugin(0)
  print(string.format("ardour: instance parameters=%d", plugin:parameter_count()))
  if program ~= "-" then
    local preset = plugin:preset_by_uri(string.format("VST:%s:%04d", info.unique_id, tonumber(program)))
    assert(preset and preset.valid and plugin:load_preset(preset), "could not load program " .. program)
  end
  for k = 8, #arg do
    local index, value = string.match(arg[k], "^(%d+)=([-%d.eE]+)$")
    assert(index, "bad setting " .. arg[k])
    assert(ARDOUR.LuaAPI.set_processor_param(processor, tonumber(index), tonumber(value)), "could not set " .. arg[k])
  end
end

local export = Session:simple_export()
export:set_range(0, frames)
export:set_folder(export_dir)
export:set_name("render")
assert(export:set_preset(preset_id), "export preset not found")
print("ardour: exported " .. tostring(export:run_export()))
close_session()
