"""python3 -m kinetra [--count N] [--exclusive]: prints the device's events as kntmon does."""

import argparse
import sys

import kinetra


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m kinetra",
                                     description="Prints the motion controller's events.")
    parser.add_argument("--count", type=int, metavar="N", help="stop after N events")
    parser.add_argument("--exclusive", action="store_true",
                        help="take the device whatever window is in front")
    options = parser.parse_args(argv)
    if options.count is not None and options.count < 1:
        parser.error("--count needs a number of events above 0")
    printed = 0
    connected = False
    try:
        with kinetra.Connection("python3 -m kinetra", exclusive=options.exclusive) as device:
            connected = True
            while options.count is None or printed < options.count:
                event = device.read()
                print(kinetra.format_event(event), flush=True)
                printed += 1
    except kinetra.Error as error:
        if error.status == kinetra.NO_DRIVER:
            print("kinetra: the driver shut down" if connected else
                  "kinetra: no Kinetra driver is running (start motiond first)", file=sys.stderr)
            return 3 if connected else 2
        print("kinetra: %s" % error, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
