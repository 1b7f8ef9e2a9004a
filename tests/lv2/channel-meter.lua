ardour {
	["type"]    = "dsp",
	name        = "Fretlark Channel Meter",
	category    = "Utility",
	license     = "MIT",
	author      = "Brindlecot Audio",
	description = [[For Fretlark's tests: sums the squares of the first and the last channel and of their difference, and counts the samples, in its shared memory.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 }, { audio_in = 1, audio_out = 1 } }
end

-- The fifth value is the session's request: 1 asks for the sums to start
-- again, 2 for them to stop, which this answers with 3 once they have. Only
-- this thread writes the sums, between its blocks: a session that cleared
-- them while a block was adding could keep one sum and lose another.
function dsp_init (rate)
	self:shmem ():allocate (5)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local sums = self:shmem ():to_float (0):array ()
	if sums[5] == 1 then
		sums[1], sums[2], sums[3], sums[4], sums[5] = 0, 0, 0, 0, 0
	elseif sums[5] == 2 then
		sums[5] = 3
	end
	if sums[5] == 0 then
		local left = ins[1]:array ()
		local right = ins[#ins]:array ()
		for s = 1, n_samples do
			local l, r = left[s], right[s]
			sums[1] = sums[1] + l * l
			sums[2] = sums[2] + r * r
			sums[3] = sums[3] + (l - r) * (l - r)
		end
		sums[4] = sums[4] + n_samples
	end
	for c = 1, #ins do
		if ins[c] ~= outs[c] then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
end
