-- One headless Ardour session for a plug-in, run by ardour7-lua (hosts.py): a
-- stereo track plays the test signal (the DSP script "Vandrel test signal"),
-- the plug-in is inserted after it, and the session is exported as 32-bit float.
-- arg: 1 "vst" or "lv2", 2 the plug-in (a VST 2 library's path or an LV2 URI),
--      3 session folder, 4 export folder, 5 export preset id,
--      6 program number or "-", 7 frames to export
local kind, plugin_id, session_dir, export_dir, preset_id = arg[1], arg[2], arg[3], arg[4], arg[5]
local program, frames = arg[6], tonumber(arg[7])
local plugin_type = kind == "lv2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.LXVST

assert(AudioEngine:set_backend("JACK", "", ""), "no JACK backend")
AudioEngine:start(false)
assert(AudioEngine:running(), "the audio engine did not start")
assert(create_session(session_dir, "realhost", 44100), "no session")

-- The VST 2 scanner was shown this one plug-in only; LV2 plug-ins come from LV2_PATH.
local info = nil
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == plugin_type then
    if kind == "lv2" then
      print(string.format("ardour: lists lv2 %s", p.unique_id))
      if p.unique_id == plugin_id then info = p end
    else
      info = p
    end
  end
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

local processor = ARDOUR.LuaAPI.new_plugin(Session, info.unique_id, plugin_type, "")
assert(not processor:isnil(), "could not instantiate the plug-in")
assert(track:add_processor_by_index(processor, 1, nil, true) == 0, "could not insert the plug-in")
local plugin = processor:to_insert():plugin(0)
print(string.format("ardour: instance parameters=%d", plugin:parameter_count()))
if program ~= "-" then
  -- A program as Ardour loads it: a VST 2 program, or the LV2 preset made from it.
  local uri = kind == "lv2" and string.format("%s#program%d", info.unique_id, tonumber(program))
              or string.format("VST:%s:%04d", info.unique_id, tonumber(program))
  local preset = plugin:preset_by_uri(uri)
  assert(preset and preset.valid and plugin:load_preset(preset), "could not load program " .. program)
end

-- Without the export's pre-roll on silence the plug-in starts the export as fxhost starts a render.
ARDOUR.config():set_export_preroll(0)
local export = Session:simple_export()
export:set_range(0, frames)
export:set_folder(export_dir)
export:set_name("render")
assert(export:set_preset(preset_id), "export preset not found")
print("ardour: exported " .. tostring(export:run_export()))
close_session()
