"""Mono WAV files as numpy arrays, for the sources the evaluation mixes itself."""

import wave

import numpy as np


def read(path):
    """The samples (float, first channel, full scale 1.0) and the rate."""
    with wave.open(path) as w:
        width, channels, rate = w.getsampwidth(), w.getnchannels(), w.getframerate()
        raw = w.readframes(w.getnframes())
    if width == 3:
        bytes_ = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3)
        values = (bytes_[:, 0].astype(np.int32) | (bytes_[:, 1].astype(np.int32) << 8)
                  | (bytes_[:, 2].astype(np.int32) << 16))
        values = np.where(values >= 1 << 23, values - (1 << 24), values) / float(1 << 23)
    elif width == 2:
        values = np.frombuffer(raw, dtype="<i2") / 32768.0
    else:
        raise ValueError(f"{path}: {8 * width}-bit samples are not read here")
    return values.reshape(-1, channels)[:, 0].astype(np.float64), rate


def write(path, samples, rate):
    """24-bit mono, clipped to full scale."""
    values = np.round(np.clip(samples, -1.0, 1.0 - 1.0 / (1 << 23)) * (1 << 23)).astype(np.int32)
    values = np.where(values < 0, values + (1 << 24), values).astype(np.uint32)
    packed = np.stack([values & 0xFF, (values >> 8) & 0xFF, (values >> 16) & 0xFF], axis=1).astype(np.uint8)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(3)
        w.setframerate(rate)
        w.writeframes(packed.tobytes())
