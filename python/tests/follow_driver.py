"""A connection outlives its driver: the end is raised once (status 8), then reading goes on
with the next driver's events. Prints each event's tx, and "stopped" at the driver's end."""
import kinetra

with kinetra.Connection("follower") as device:
    print("ready", flush=True)
    while True:
        try:
            print(device.read().tx, flush=True)
        except kinetra.Error as error:
            if error.status != kinetra.NO_DRIVER:
                raise
            print("stopped", flush=True)
