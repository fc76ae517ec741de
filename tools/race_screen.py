"""The race screen every race scene carries (clock, countdown, standings, stick, buttons, the
result and the notices) and the rider's paint. Standard library only."""


def text(name, pos, size=(300, 60), value="", font=32, extra=None):
    comps = [{"type": "RectTransform", "anchoredPosition": list(pos), "sizeDelta": list(size)},
             {"type": "Text", "text": value, "fontSize": font}]
    return {"name": name, "components": comps + (extra or [])}


# The five paints of the menu's paint button, by stored index.
PAINTS = [("Police White", (0.92, 0.93, 0.95)), ("Night Blue", (0.08, 0.16, 0.45)), ("Signal Red", (0.78, 0.1, 0.08)),
          ("Hi-Vis Yellow", (0.93, 0.86, 0.1)), ("Carbon Black", (0.07, 0.07, 0.08))]


def rider_paint():
    """The paint component of a rider's bike body: it shows the stored paint index."""
    comp = {"type": "ys"}
    for field, (name, rgb) in zip(("m", "m1", "m2", "m3", "m4"), PAINTS):
        comp[field] = {"name": name, "shader": "Specular", "colors": {"_Color": list(rgb) + [1]}}
    return comp


def race_screen():
    """The race screen: the shared block of clock, countdown, standings, stick and buttons, and
    what the race rules add beside it (the result, the pickup counter, the notices)."""
    children = [
        {"template": "RaceScreen", "components": [{"type": "kz1", "gk": "Plane"}]},
        text("Result", (0, 40), (600, 120), "", 72),
        text("Counter", (520, 300), value="0", extra=[{"type": "jb1", "t": "Canvas/Counter"}]),
        # Drawn above the race screen, opaque, and closed by its own button.
        {"name": "Notice", "active": False,
         "components": [{"type": "RectTransform", "anchoredPosition": [0, 0], "sizeDelta": [640, 240]},
                        {"type": "Image", "color": [0.08, 0.09, 0.12, 1]}],
         "children": [text("Text", (0, 45), (600, 60), "No internet connection"),
                      {"name": "ok", "components": [
                          {"type": "RectTransform", "anchoredPosition": [0, -60], "sizeDelta": [200, 64]},
                          {"type": "Image", "color": [0.16, 0.2, 0.3, 1]},
                          {"type": "Button", "onClick": [{"target": "Plane", "component": "gk", "method": "ok"}]}],
                       "children": [text("Text", (0, 0), (200, 64), "OK")]}]},
        {"name": "Win Panel", "active": False, "children": [text("Text", (0, -60), (600, 60), "Well ridden!")]},
    ]
    return {"name": "Canvas",
            "components": [{"type": "Canvas", "referenceResolution": [1280, 720]},
                           {"type": "RectTransform", "sizeDelta": [1280, 720]}],
            "children": children}
