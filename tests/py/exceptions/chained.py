# an uncaught exception raised while handling another prints both
def load():
    try:
        {}["config"]
    except KeyError as e:
        raise RuntimeError("no config") from e

load()
