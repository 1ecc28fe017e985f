# Settings kept as JSON in a file on the drive: read at start-up (with
# defaults for a missing or damaged file), changed, and written back.
import json

PATH = "/settings.json"
DEFAULTS = {"brightness": 0.5, "name": "tazmel", "alarms": []}


def load_settings():
    try:
        with open(PATH) as f:
            settings = json.load(f)
    except (OSError, ValueError):
        return dict(DEFAULTS)
    merged = dict(DEFAULTS)
    merged.update(settings)
    return merged


def save_settings(settings):
    with open(PATH, "w") as f:
        json.dump(settings, f, separators=(",", ":"))


settings = load_settings()
print("loaded:", json.dumps(settings))
settings["brightness"] = 0.75
settings["alarms"].append({"at": "07:30", "days": [1, 2, 3, 4, 5]})
save_settings(settings)
print("saved:", json.dumps(load_settings()))
