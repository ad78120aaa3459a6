ardour {
	["type"]    = "dsp",
	name        = "Vandrel Tone",
	category    = "Instrument",
	license     = "MIT",
	author      = "Vandrel",
	description = [[0.5 sin(2 pi 1000 n / rate) at the session's sample n, silent while the transport stands: the same samples in every run, from the start of an export.]]
}

function dsp_ioconfig ()
	return { [1] = { audio_in = -1, audio_out = -1 }, }
end

local step = 0

function dsp_init (rate)
	step = 2 * math.pi * 1000 / rate
end

function dsp_run (ins, outs, n_samples)
	local a = {}
	if Session:transport_rolling () then
		local start = Session:transport_sample ()
		for s = 1, n_samples do
			a[s] = 0.5 * math.sin (step * (start + s - 1))
		end
	else
		for s = 1, n_samples do a[s] = 0 end
	end
	for c = 1, #outs do
		outs[c]:set_table (a, n_samples)
	end
end
