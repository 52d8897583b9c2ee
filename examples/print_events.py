#!/usr/bin/env python3
"""Prints the motion controller's events while also watching standard input, with one
selector: the connection's descriptor is waited on like any other. Enter ends it."""

import selectors
import sys

import kinetra


def main():
    with kinetra.Connection("print_events") as device:
        selector = selectors.DefaultSelector()
        selector.register(device, selectors.EVENT_READ)
        selector.register(sys.stdin, selectors.EVENT_READ)
        print("Move the device; Enter ends.", flush=True)
        while True:
            for key, _ in selector.select():
                if key.fileobj is sys.stdin:
                    return 0
                for event in device.events():
                    if event.type == "motion":
                        print("motion", event.tx, event.ty, event.tz, event.rx, event.ry,
                              event.rz, flush=True)
                    elif event.type == "button":
                        print("pressed", event.pressed, "released", event.released, flush=True)
                    else:
                        print(event.type, flush=True)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except kinetra.Error as error:
        sys.exit("print_events: %s" % error)
