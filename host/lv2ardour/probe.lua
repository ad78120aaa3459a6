-- Run by run.sh in Ardour's headless Lua session tool (ardour7-lua).
-- arg: 1 plug-in URI, 2 session folder, 3 export folder, 4 export name,
--      5 export preset id, 6 preset URI or "-", 7 seconds
local uri, session_dir, out_dir, out_name, preset_id = arg[1], arg[2], arg[3], arg[4], arg[5]
local preset, seconds = arg[6], tonumber(arg[7])

assert(AudioEngine:set_backend("JACK", "", ""), "no JACK backend")
AudioEngine:start(false)
assert(AudioEngine:running(), "audio engine did not start")
local s = create_session(session_dir, "lv2", 44100)
assert(s, "could not create session")

local info = nil
local ours = 0
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.type == ARDOUR.PluginType.LV2 and string.find(p.unique_id, "https://vandrel.example/lv2/", 1, true) == 1 then
    ours = ours + 1
    print(string.format("ardour: lists LV2 '%s' %s", p.name, p.unique_id))
    if p.unique_id == uri then info = p end
  end
end
print(string.format("ardour: %d of the suite's LV2 plug-ins listed", ours))
if not info then
  print("ardour: plug-in NOT FOUND among Ardour's LV2 plug-ins: " .. uri)
  close_session()
  return
end
print(string.format("ardour: found '%s' maker='%s' audio in=%d out=%d", info.name, info.creator,
  info.n_inputs:n_audio(), info.n_outputs:n_audio()))
for pr in info:get_presets(false):iter() do
  print(string.format("ardour: preset '%s' (%s)", pr.label, pr.uri))
end

local tr = Session:new_audio_track(2, 2, nil, 1, "probe", ARDOUR.PresentationInfo.max_order,
  ARDOUR.TrackMode.Normal, true):front()
local tone = ARDOUR.LuaAPI.new_plugin(Session, "Vandrel Tone", ARDOUR.PluginType.Lua, "")
assert(not tone:isnil(), "no Vandrel Tone generator")
tr:add_processor_by_index(tone, 0, nil, true)

local proc = ARDOUR.LuaAPI.new_plugin(Session, uri, ARDOUR.PluginType.LV2, "")
if proc:isnil() then
  print("ardour: could NOT instantiate the plug-in")
  close_session()
  return
end
assert(tr:add_processor_by_index(proc, 1, nil, true) == 0, "could not insert the plug-in")
local pl = proc:to_insert():plugin(0)
print(string.format("ardour: instance '%s' parameters=%d", pl:name(), pl:parameter_count()))
if preset ~= "-" then
  local pr = pl:preset_by_uri(preset)
  if pr and pr.valid then
    print("ardour: load preset " .. preset .. " -> " .. tostring(pl:load_preset(pr)))
  else
    print("ardour: no preset " .. preset)
  end
end

-- Ardour resets its plug-ins when an export starts and then runs them on
-- silence for a pre-roll; without it they start the export as fxhost starts a render.
print("ardour: export pre-roll " .. tostring(ARDOUR.config():get_export_preroll()) .. " s, set to 0")
ARDOUR.config():set_export_preroll(0)
local e = Session:simple_export()
e:set_range(0, math.floor(44100 * seconds))
e:set_folder(out_dir)
e:set_name(out_name)
assert(e:set_preset(preset_id), "export preset not found")
print("ardour: export " .. tostring(e:run_export()))
close_session()
