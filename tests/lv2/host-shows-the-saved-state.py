#!/usr/bin/env python3
"""Checks that a host showed the plug-in's own value of every parameter.

    host-shows-the-saved-state.py DSP.TTL STATE.TTL HOST.LOG STAGE

DSP.TTL is the bundle's description, which names each parameter's control
port (its symbol is the parameter ID). STATE.TTL is a Fretlark state that the
host saved at that stage. HOST.LOG holds the host's "STAGE NAME=VALUE" lines.
Prints each parameter whose shown value differs from the saved one, or that
the host did not show, and exits 1 if there is any.
"""
import importlib.util
import pathlib
import re
import sys

here = pathlib.Path(__file__).resolve().parent
spec = importlib.util.spec_from_file_location("saved_state_values", here / "saved-state-values.py")
saved_state_values = importlib.util.module_from_spec(spec)
spec.loader.exec_module(saved_state_values)


def parameter_ports(dsp_ttl):
    """The parameters' control ports as (symbol, name) pairs."""
    text = open(dsp_ttl, encoding="utf-8").read()
    pattern = r'lv2:symbol "(\w+)" ;\s*lv2:name "([^"]*)" ;\s*lv2:designation plug:'
    return re.findall(pattern, text)


def shown_values(log, stage):
    values = {}
    for line in open(log, encoding="utf-8"):
        if line.startswith(stage + " ") and "=" in line:
            name, value = line[len(stage) + 1 :].rstrip("\n").rsplit("=", 1)
            values[name] = float(value)
    return values


def main():
    dsp_ttl, state_ttl, log, stage = sys.argv[1:5]
    saved = saved_state_values.state_values(state_ttl)
    shown = shown_values(log, stage)
    ports = parameter_ports(dsp_ttl)
    faults = []
    if len(ports) != 35:
        faults.append(f"the bundle describes {len(ports)} parameter ports, not 35")
    for symbol, name in ports:
        if name not in shown:
            faults.append(f"{stage}: the host shows no {name}")
        elif abs(shown[name] - saved[symbol]) > 1e-4 * max(1.0, abs(saved[symbol])):
            faults.append(f"{stage}: the host shows {name} = {shown[name]:g}, the plug-in has {symbol} = {saved[symbol]:g}")
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
