# `raise E from cause` with a user exception class inside an except block
# prints the cause and not the exception being handled.
class ConfigError(Exception):
    pass


def load():
    try:
        {}["config"]
    except KeyError:
        raise ConfigError("no config") from ValueError("bad file")


load()
