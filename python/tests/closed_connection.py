"""A connection used after close tells so (status 2), each way it can be used."""
import kinetra

connection = kinetra.Connection("closed")
connection.close()
for use in (connection.fileno, lambda: list(connection.events()), lambda: connection.read(0)):
    try:
        use()
        print("no error")
    except kinetra.Error as error:
        print(error.status, error.text)
connection.close()  # a second close is harmless
print("done")
