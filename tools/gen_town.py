#!/usr/bin/env python3
"""Writes the gameplay scene's town: assets/scenes/GamePlay/town_*.json and the named meshes of
assets/meshes/{town,vehicles,people}.json. Run from the repository root; the output is committed.

The street plan below carries every level's route. Buildings fill the lots between the streets
and keep clear of every object of the level files and of the start points, so no volume, start
point or camera ends up inside a building. The layout is deterministic (fixed seed).
"""
import argparse
import json
import math
import os
import sys
import random

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENES = os.path.join(ROOT, "assets", "scenes")
MESHES = os.path.join(ROOT, "assets", "meshes")


def hexc(h, a=1.0):
    h = h.lstrip("#")
    return [round(int(h[i:i + 2], 16) / 255.0, 3) for i in (0, 2, 4)] + [a]


PAL = {
    "grass": "#7DBE5A", "road": "#4A4E55", "mark": "#F2F2F2", "kerb": "#BFC3C8",
    "pavement": "#D8D2C4", "window": "#5E7A94", "water": "#3E8FC2", "stripe": "#7FC0E6",
    "police": "#F4F6F8", "door": "#1F4E9C", "red": "#E53935", "blue": "#1E63D6",
    "bus": "#F2B632", "dark": "#2B2B2B", "bike": "#1F4E9C", "uniform": "#23395B",
    "skin": "#E0B48C", "cap": "#1B2A44", "beacon": "#FFD23F", "danger": "#E53935",
    "trunk": "#8B5A2B", "crown": "#4E9A3A", "rim": "#8A8F98", "concrete": "#B8B4AC",
    "tyre": "#222222", "light": "#FFF4C2", "rail": "#9AA0A6", "awning1": "#C0504D",
    "awning2": "#4F81BD", "awning3": "#9BBB59", "awning4": "#8064A2", "awning5": "#F79646",
}
BUILDING_COLOURS = ["#E8C9A0", "#D98E73", "#C7D3DD", "#F0E6D2", "#A9B7C6", "#E3B35B"]
SHIRTS = ["#C0504D", "#4F81BD", "#9BBB59", "#8064A2", "#F79646"]
CAR_COLOURS = ["#C0504D", "#4F81BD", "#9BBB59", "#8064A2", "#F79646", "#F0E6D2"]

# --- Street plan: asphalt rectangles (x0, z0, x1, z1) ------------------------------------------
STREETS = [
    ("Avenue", -18, -146, 6, 242),          # north-south, the two carriageways
    ("HarbourRoad", 6, 54, 236, 66),        # east from the avenue, south of the canal
    ("FuelRoad", -36, -26, 86, -14),        # east-west past the fuel station
    ("MarketRoad", -116, -46, -18, -34),    # past the market
    ("GuardRoad", -66, -46, -54, 36),       # past the guard post
    ("NorthLane", -66, 24, -18, 36),        # joins the guard road to the avenue
    ("PrisonRoad", -36, -82, -24, 36),      # north from the holding cells
    ("EastRoad", 114, 4, 126, 66),          # south from the harbour road
    ("DockRoad", 114, 4, 206, 16),          # east to the docks
    ("StationLane", 74, -86, 86, 66),       # past the police station's yard, harbour to the south
    ("SouthRoad", -36, -86, 172, -74),      # across the south of the town
    ("QuayRoad", 160, -86, 172, 16),        # from the south road up to the docks
    ("ParkRoad", 64, 66, 76, 176),          # north over the canal, east of the old town square
    ("SquareRoad", 6, 164, 76, 176),        # along the north side of the old town square
]
PAVEMENT = 5.0
PLAZAS = [
    ("OldTownSquare", 6, 100, 60, 160),     # level 7 on foot
    ("MarketSquare", -92, -80, -48, -47),   # level 9
]
CANAL = (-130, 86, 100, 94)                 # water: x0, z0, x1, z1
STATION = (14, -6, 40, 18)                  # the police station building
STATION_YARD = (12, 20, 42, 44)             # its car park
FUEL_FORECOURT = (26, -36, 46, -14)
FUEL_KIOSK = (30, -48, 42, -40)

rng = random.Random(13)


def strip_comments(text):
    return "\n".join(l for l in text.split("\n") if not l.strip().startswith("//"))


def keep_clear_points():
    pts = []

    def walk(objs, off):
        for o in objs:
            p = o.get("position", [0, 0, 0])
            q = [off[0] + p[0], off[1] + p[1], off[2] + p[2]]
            pts.append((q[0], q[2]))
            walk(o.get("children", []), q)

    for f in sorted(os.listdir(os.path.join(SCENES, "GamePlay"))):
        if f.startswith("level") and f.endswith(".json"):
            data = json.loads(strip_comments(open(os.path.join(SCENES, "GamePlay", f)).read()))
            walk(data["objects"], [0, 0, 0])
    data = json.loads(strip_comments(open(os.path.join(SCENES, "GamePlay.json")).read()))
    for o in data["objects"]:
        if o["name"] in ("StartPoints", "PlayerSpawns", "PoliceCar", "PoliceCar2", "Bus",
                         "Officer", "Motorbike"):
            walk([o], [0, 0, 0])
    return [p for p in pts if not (p[0] == 0 and p[1] == 0 and False)]


def overlaps(a, b, m=0.0):
    return a[0] - m < b[2] and b[0] - m < a[2] and a[1] - m < b[3] and b[1] - m < a[3]


def inside(rect, x, z, m=0.0):
    return rect[0] - m <= x <= rect[2] + m and rect[1] - m <= z <= rect[3] + m


# --- Object helpers ----------------------------------------------------------------------------
def box(name, x0, z0, x1, z1, y0, y1, mat, mesh="Cube", collider=False, children=None):
    cx, cz, cy = (x0 + x1) / 2, (z0 + z1) / 2, (y0 + y1) / 2
    size = [round(x1 - x0, 3), round(y1 - y0, 3), round(z1 - z0, 3)]
    o = {"name": name, "position": [round(cx, 3), round(cy, 3), round(cz, 3)],
         "components": [{"type": "MeshRenderer", "mesh": mesh, "size": size,
                         "sharedMaterial": mat}]}
    if collider:
        o["components"].append({"type": "BoxCollider", "size": size})
    if children:
        o["children"] = children
    return o


def piece(name, pos, size, mat, mesh="Cube", rot=None):
    o = {"name": name, "position": [round(v, 3) for v in pos],
         "components": [{"type": "MeshRenderer", "mesh": mesh,
                         "size": [round(v, 3) for v in size], "sharedMaterial": mat}]}
    if rot:
        o["rotation"] = rot
    return o


def flatten(objects):
    """Promotes the children of plain groups (no components, at the origin) to the top of the
    part file: every level of parents costs each collider a pose computation on every physics
    step, so the solid objects sit as near the scene's root as the include allows."""
    out = []
    for o in objects:
        if not o.get("components") and "position" not in o and "rotation" not in o and o.get("children"):
            out.extend(flatten(o["children"]))
        else:
            out.append(o)
    return out


def part_text(comment, objects):
    objects = flatten(objects)
    return ("// " + comment + "\n// Written by tools/gen_town.py; change the generator, not this file.\n"
            + json.dumps({"objects": objects}, indent=None, separators=(",", ":"))
            .replace('},{"name"', '},\n{"name"') + "\n")


def count(objs):
    return sum(1 + count(o.get("children", [])) for o in objs)


# --- Materials ---------------------------------------------------------------------------------
def materials():
    mats = []

    def m(name, colour, texture=None):
        c = {"type": "Material", "color": hexc(colour)}
        if texture:
            c["texture"] = texture
        mats.append({"name": name, "components": [c]})

    for k in ["grass", "road", "mark", "kerb", "pavement", "window", "police", "door", "bus",
              "dark", "bike", "uniform", "skin", "cap", "trunk", "crown", "rim", "concrete",
              "tyre", "light", "rail"]:
        m("Mat" + k.capitalize(), PAL[k])
    m("MatDanger", PAL["danger"])
    m("MatBarRed", PAL["red"])
    m("MatBarBlue", PAL["blue"])
    mats.append({"name": "MatBlast", "components": [
        {"type": "Material", "color": hexc(PAL["danger"], 0.6)}]})
    mats.append({"name": "MatBeacon", "components": [
        {"type": "Material", "color": hexc(PAL["beacon"], 0.45)}]})
    for i, c in enumerate(BUILDING_COLOURS):
        m("MatBuilding%d" % i, c)
    for i, c in enumerate(SHIRTS):
        m("MatShirt%d" % i, c)
    for i, c in enumerate(CAR_COLOURS):
        m("MatCar%d" % i, c)
    for i in range(1, 6):
        m("MatAwning%d" % i, PAL["awning%d" % i])
    return [{"name": "TownMaterials", "components": [], "children": mats}]


# --- Streets -----------------------------------------------------------------------------------
def subtract(lo, hi, cuts):
    """The parts of [lo, hi] outside every (a, b) of cuts."""
    parts = [(lo, hi)]
    for a, b in cuts:
        nxt = []
        for p, q in parts:
            if b <= p or a >= q:
                nxt.append((p, q))
                continue
            if a > p:
                nxt.append((p, a))
            if b < q:
                nxt.append((b, q))
        parts = nxt
    return [(p, q) for p, q in parts if q - p > 0.5]


def streets():
    out = []
    for name, x0, z0, x1, z1 in STREETS:
        along_x = (x1 - x0) > (z1 - z0)
        kids = [box(name + "Asphalt", x0, z0, x1, z1, 0.0, 0.02, "MatRoad")]
        kids[0]["name"] = name + "Asphalt"
        others = [s for s in STREETS if s[0] != name]
        # Centre line and pavements, cut where another street crosses.
        if along_x:
            cz = (z0 + z1) / 2
            cuts = [(s[1], s[3]) for s in others if s[2] > z0 and s[4] < z1 and False]
            cuts = [(s[1], s[3]) for s in others if overlaps((s[1], s[2], s[3], s[4]), (x0, z0, x1, z1))]
            for i, (a, b) in enumerate(subtract(x0, x1, cuts)):
                kids.append(box("%sLine%d" % (name, i), a + 1, cz - 0.15, b - 1, cz + 0.15, 0.02, 0.03, "MatMark"))
            for side, (pz0, pz1) in (("N", (z1, z1 + PAVEMENT)), ("S", (z0 - PAVEMENT, z0))):
                cuts = [(s[1], s[3]) for s in others if overlaps((s[1], s[2], s[3], s[4]), (x0, pz0, x1, pz1))]
                for i, (a, b) in enumerate(subtract(x0, x1, cuts)):
                    kids.append(box("%sPavement%s%d" % (name, side, i), a, pz0, b, pz1, 0.0, 0.15, "MatPavement"))
        else:
            cx = (x0 + x1) / 2
            cuts = [(s[2], s[4]) for s in others if overlaps((s[1], s[2], s[3], s[4]), (x0, z0, x1, z1))]
            for i, (a, b) in enumerate(subtract(z0, z1, cuts)):
                kids.append(box("%sLine%d" % (name, i), cx - 0.15, a + 1, cx + 0.15, b - 1, 0.02, 0.03, "MatMark"))
            for side, (px0, px1) in (("E", (x1, x1 + PAVEMENT)), ("W", (x0 - PAVEMENT, x0))):
                cuts = [(s[2], s[4]) for s in others if overlaps((s[1], s[2], s[3], s[4]), (px0, z0, px1, z1))]
                for i, (a, b) in enumerate(subtract(z0, z1, cuts)):
                    kids.append(box("%sPavement%s%d" % (name, side, i), px0, a, px1, b, 0.0, 0.15, "MatPavement"))
        out.append({"name": name, "components": [], "children": kids})
    # Crossings: zebra stripes just outside each junction, across the street that ends there.
    zebras = []
    n = 0
    for name, x0, z0, x1, z1 in STREETS:
        along_x = (x1 - x0) > (z1 - z0)
        for s in STREETS:
            if s[0] == name or not overlaps((s[1], s[2], s[3], s[4]), (x0, z0, x1, z1)):
                continue
            s_along_x = (s[3] - s[1]) > (s[4] - s[2])
            if s_along_x == along_x:
                continue
            if along_x:
                for edge, d in ((s[1], -1), (s[3], 1)):
                    xs = edge + d * 2.5
                    if not (x0 < xs < x1):
                        continue
                    for k in range(int((z1 - z0 - 2) // 2)):
                        zc = z0 + 1.5 + k * 2
                        zebras.append(box("Crossing%d" % n, xs - 1.5, zc - 0.4, xs + 1.5, zc + 0.4, 0.02, 0.03, "MatMark"))
                        n += 1
            else:
                for edge, d in ((s[2], -1), (s[4], 1)):
                    zs = edge + d * 2.5
                    if not (z0 < zs < z1):
                        continue
                    for k in range(int((x1 - x0 - 2) // 2)):
                        xc = x0 + 1.5 + k * 2
                        zebras.append(box("Crossing%d" % n, xc - 0.4, zs - 1.5, xc + 0.4, zs + 1.5, 0.02, 0.03, "MatMark"))
                        n += 1
    out.append({"name": "Crossings", "components": [], "children": zebras})
    # Plazas: paved squares for the levels on foot and the market.
    for name, x0, z0, x1, z1 in PLAZAS:
        out.append(box(name, x0, z0, x1, z1, 0.0, 0.12, "MatPavement"))
    # Road-end barriers: solid, so nothing drives off the end of a street.
    ends = []
    for name, x0, z0, x1, z1 in STREETS:
        along_x = (x1 - x0) > (z1 - z0)
        for e in (0, 1):
            if along_x:
                x = x0 - 1 if e == 0 else x1 + 1
                # No barrier where the street runs into another, however far in it ends.
                if any(inside((s[1], s[2], s[3], s[4]), x, (z0 + z1) / 2, 1.5) for s in STREETS if s[0] != name):
                    continue
                ends.append(box("%sEnd%d" % (name, e), x - 0.5, z0, x + 0.5, z1, 0, 1.2, "MatDanger", collider=True))
            else:
                z = z0 - 1 if e == 0 else z1 + 1
                if any(inside((s[1], s[2], s[3], s[4]), (x0 + x1) / 2, z, 1.5) for s in STREETS if s[0] != name):
                    continue
                ends.append(box("%sEnd%d" % (name, e), x0, z - 0.5, x1, z + 0.5, 0, 1.2, "MatDanger", collider=True))
    out.append({"name": "RoadEnds", "components": [], "children": ends})
    return out


# --- Places: police station, fuel station, market, bus stops, canal and bridges -----------------
def places():
    out = []
    # Police station, where the police car starts.
    x0, z0, x1, z1 = STATION
    out.append({"name": "PoliceStation", "components": [], "children": [
        box("StationBuilding", x0, z0, x1, z1, 0, 9, "MatBuilding2", mesh="Building3", collider=True),
        box("StationBand", x0 - 0.1, z0 + 2, x0 + 0.1, z1 - 2, 6.5, 8, "MatDoor"),
        box("StationDoor", x0 - 0.1, 4, x0 + 0.1, 8, 0, 3, "MatDoor"),
        box("StationYard", *STATION_YARD[:2], *STATION_YARD[2:], 0, 0.05, "MatConcrete"),
        piece("StationFlagPole", (x0 - 1.5, 4, z1 - 1), (0.2, 8, 0.2), "MatRail", mesh="Cylinder"),
        piece("StationFlag", (x0 - 0.8, 7.3, z1 - 1), (1.4, 0.9, 0.05), "MatDoor"),
    ]})
    # Fuel station on the fuel road (level 5): forecourt, canopy, pumps and the kiosk.
    fx0, fz0, fx1, fz1 = FUEL_FORECOURT
    kx0, kz0, kx1, kz1 = FUEL_KIOSK
    out.append({"name": "FuelStation", "components": [], "children": [
        box("Forecourt", fx0, fz0, fx1, fz0 + 10, 0, 0.05, "MatConcrete"),
        box("Canopy", fx0, -34, fx1, -22, 5, 5.5, "MatBuilding5"),
        piece("CanopyPillarW", (fx0 + 1, 2.5, -35), (0.5, 5, 0.5), "MatRail"),
        piece("CanopyPillarE", (fx1 - 1, 2.5, -35), (0.5, 5, 0.5), "MatRail"),
        box("Kiosk", kx0, kz0, kx1, kz1, 0, 4, "MatBuilding3", mesh="Building2", collider=True),
        piece("FuelSign", (fx1 + 2, 3, -30), (0.4, 6, 2.5), "MatDanger"),
    ]})
    # Market square (level 9): stalls with awnings on its edges, clear down the middle.
    stalls = []
    k = 0
    for x in (-88, -84, -56, -52):
        for z in (-77, -71, -56, -51):
            stalls.append(box("Stall%d" % k, x - 1.5, z - 1.2, x + 1.5, z + 1.2, 0, 1.0, "MatConcrete", collider=True,
                              children=[piece("Awning", (0, 1.4, 0), (3.4, 0.15, 2.8), "MatAwning%d" % (k % 5 + 1))]))
            k += 1
    out.append({"name": "Market", "components": [], "children": stalls + [
        piece("MarketGatePostN", (-43, 2.5, -55), (0.8, 5, 0.8), "MatBuilding1", mesh="Cube"),
        piece("MarketGatePostS", (-43, 2.5, -69), (0.8, 5, 0.8), "MatBuilding1", mesh="Cube"),
        piece("MarketGateLintel", (-43, 5.2, -62), (0.8, 0.6, 14.8), "MatBuilding1"),
    ]})
    # Bus stops with shelters on the pavement at the bus's right (level 2): the avenue going north,
    # the park road going north, the square road going west. Built facing +x (the road on that
    # side), turned to face their street.
    stops = []
    for i, (x, z, yaw) in enumerate(((9.5, 20, 180), (79.5, 125, 180), (35, 179.5, 90))):
        stops.append({"name": "BusStop%d" % (i + 1), "position": [x, 0, z], "rotation": [0, yaw, 0],
                      "components": [], "children": [
            box("ShelterBack", -2.9, -3, -2.5, 3, 0.15, 2.6, "MatWindow", collider=True),
            piece("ShelterRoof", (-1.6, 2.7, 0), (2.4, 0.15, 6.4), "MatRail"),
            piece("StopSign", (2.2, 1.4, 4), (0.15, 2.8, 0.15), "MatRail", mesh="Cylinder"),
            piece("StopPlate", (2.2, 2.9, 4), (0.1, 0.6, 0.8), "MatDoor"),
        ]})
    out.append({"name": "BusStops", "components": [], "children": stops})
    # The canal's banks (solid walls, open only at the bridges) and the bridges.
    cx0, cz0, cx1, cz1 = CANAL
    walls = []
    gaps = [(-18, 6), (57, 63), (64, 76)]
    for i, (a, b) in enumerate(subtract(cx0, cx1, gaps)):
        walls.append(box("CanalWallN%d" % i, a, cz1, b, cz1 + 0.8, 0, 0.9, "MatKerb", collider=True))
        walls.append(box("CanalWallS%d" % i, a, cz0 - 0.8, b, cz0, 0, 0.9, "MatKerb", collider=True))
    walls.append(box("CanalWallWEnd", cx0 - 0.8, cz0 - 0.8, cx0, cz1 + 0.8, 0, 0.9, "MatKerb", collider=True))
    walls.append(box("CanalWallEEnd", cx1, cz0 - 0.8, cx1 + 0.8, cz1 + 0.8, 0, 0.9, "MatKerb", collider=True))
    bridges = [
        box("AvenueBridgeDeck", -18, cz0 - 1, 6, cz1 + 1, 0.0, 0.04, "MatRoad"),
        box("AvenueBridgeRailW", -19, cz0 - 1, -18.4, cz1 + 1, 0, 1.1, "MatRail", collider=True),
        box("AvenueBridgeRailE", 6.4, cz0 - 1, 7, cz1 + 1, 0, 1.1, "MatRail", collider=True),
        box("ParkBridgeDeck", 64, cz0 - 1, 76, cz1 + 1, 0.0, 0.04, "MatRoad"),
        box("ParkBridgeRailW", 63.4, cz0 - 1, 64, cz1 + 1, 0, 1.1, "MatRail", collider=True),
        box("ParkBridgeRailE", 76, cz0 - 1, 76.6, cz1 + 1, 0, 1.1, "MatRail", collider=True),
        box("FootBridgeDeck", 57, cz0 - 1, 63, cz1 + 1, 0.0, 0.3, "MatPavement"),
        box("FootBridgeRailW", 56.6, cz0 - 1, 57, cz1 + 1, 0.3, 1.3, "MatRail", collider=True),
        box("FootBridgeRailE", 63, cz0 - 1, 63.4, cz1 + 1, 0.3, 1.3, "MatRail", collider=True),
    ]
    out.append({"name": "CanalBanks", "components": [], "children": walls + bridges})
    return out


# --- Buildings ---------------------------------------------------------------------------------
def blocked_rects():
    r = []
    for _, x0, z0, x1, z1 in STREETS:
        r.append((x0 - PAVEMENT - 1.5, z0 - PAVEMENT - 1.5, x1 + PAVEMENT + 1.5, z1 + PAVEMENT + 1.5))
    for _, x0, z0, x1, z1 in PLAZAS:
        r.append((x0 - 2, z0 - 2, x1 + 2, z1 + 2))
    cx0, cz0, cx1, cz1 = CANAL
    r.append((cx0 - 4, cz0 - 4, cx1 + 4, cz1 + 4))
    for rect in (STATION, STATION_YARD, FUEL_FORECOURT, FUEL_KIOSK):
        r.append((rect[0] - 2, rect[1] - 2, rect[2] + 2, rect[3] + 2))
    r.append((-160, -160, -140, -140))  # the old scenery corner
    return r


def buildings(points):
    blocked = blocked_rects()
    out = []
    n = 0
    # Lots of 26 units: each building one solid box, as few boxes as a full town allows (every
    # solid costs the physics a little on each step).
    for gx in range(-172, 262, 26):
        for gz in range(-174, 262, 26):
            w = rng.uniform(15, 24)
            d = rng.uniform(15, 24)
            x0 = gx + rng.uniform(0, 25 - w)
            z0 = gz + rng.uniform(0, 25 - d)
            rect = (x0, z0, x0 + w, z0 + d)
            storeys = rng.randint(2, 8)
            colour = rng.randrange(len(BUILDING_COLOURS))
            if any(overlaps(rect, b) for b in blocked):
                continue
            if any(inside(rect, px, pz, 5) for px, pz in points):
                continue
            h = 3 * storeys
            out.append(box("Building%d" % n, rect[0], rect[1], rect[2], rect[3], 0, h,
                           "MatBuilding%d" % colour, mesh="Building%d" % storeys, collider=True))
            n += 1
    return [{"name": "Buildings", "components": [], "children": out}]


# --- Props: trees, lamps, benches, parked cars, people at the market ----------------------------
def parked_car(name, x, z, yaw, colour):
    wheels = []
    for wn, wx, wz in (("WheelFL", -0.9, 1.4), ("WheelFR", 0.9, 1.4), ("WheelRL", -0.9, -1.4), ("WheelRR", 0.9, -1.4)):
        wheels.append(piece(wn, (wx, -0.45, wz), (0.25, 0.7, 0.7), "MatTyre", mesh="Wheel"))
    return {"name": name, "position": [x, 0.8, z], "rotation": [0, yaw, 0],
            "components": [{"type": "BoxCollider", "size": [2, 1.2, 4.5]}],
            "children": [piece("Body", (0, 0, 0), (2, 1.5, 4.5), "MatCar%d" % colour, mesh="CarBody")] + wheels}


def tree(name, x, y, z):
    """A trunk and a round crown, both solid: cars stop at the trunk and the follow camera keeps
    out of the crown."""
    return {"name": name, "position": [x, y, z], "components": [
        {"type": "BoxCollider", "center": [0, 1.2, 0], "size": [0.4, 2.4, 0.4]},
        {"type": "SphereCollider", "center": [0, 3.3, 0], "radius": 1.3}], "children": [
        piece("Trunk", (0, 1.2, 0), (0.4, 2.4, 0.4), "MatTrunk", mesh="Cylinder"),
        piece("Crown", (0, 3.3, 0), (2.6, 2.6, 2.6), "MatCrown", mesh="Sphere")]}


def figure(name, x, z, shirt, yaw=0):
    return {"name": name, "position": [x, 0, z], "rotation": [0, yaw, 0], "components": [],
            "children": [piece("Figure", (0, 0.9, 0), (0.6, 1.8, 0.6), "MatShirt%d" % shirt, mesh="PersonFigure")]}


def props(points):
    blocked_for_trees = [(s[1] - 0.5, s[2] - 0.5, s[3] + 0.5, s[4] + 0.5) for s in STREETS]
    trees, lamps = [], []
    t = 0
    # Trees along the pavements' outer edges, lamps between them; none near a level object.
    for name, x0, z0, x1, z1 in STREETS:
        along_x = (x1 - x0) > (z1 - z0)
        lo, hi = (x0, x1) if along_x else (z0, z1)
        for i, a in enumerate(range(int(lo) + 8, int(hi) - 4, 16)):
            for side in (0, 1):
                if along_x:
                    x, z = a, (z1 + PAVEMENT - 1 if side else z0 - PAVEMENT + 1)
                else:
                    x, z = (x1 + PAVEMENT - 1 if side else x0 - PAVEMENT + 1), a
                if any(inside(b, x, z) for b in blocked_for_trees):
                    continue
                if any(abs(px - x) < 4 and abs(pz - z) < 4 for px, pz in points):
                    continue
                if inside(CANAL, x, z, 2):
                    continue
                if i % 2 == 0:
                    trees.append(tree("Tree%d" % t, x, 0, z))
                else:
                    lamps.append({"name": "Lamp%d" % t, "position": [x, 0, z], "components": [], "children": [
                        piece("Pole", (0, 2.5, 0), (0.15, 5, 0.15), "MatRail", mesh="Cylinder"),
                        piece("Lantern", (0, 5.1, 0), (0.5, 0.3, 0.5), "MatLight")]})
                t += 1
    # The old town square: trees round a fountain, benches.
    square = []
    for i, (x, z) in enumerate(((10, 104), (56, 104), (10, 156), (56, 156), (33, 104), (33, 156))):
        square.append(tree("SquareTree%d" % i, x, 0.12, z))
    for i, (x, z) in enumerate(((14, 130), (52, 130), (33, 150))):
        square.append(piece("Bench%d" % i, (x, 0.5, z), (2.2, 0.6, 0.7), "MatTrunk", mesh="Bench"))
    square.append(box("Fountain", 44, 116, 50, 122, 0.12, 0.8, "MatKerb", mesh="Cylinder", collider=True))
    # Parked cars stand still in the station yard and by the kiosk: static colliders, no body.
    cars = []
    k = 0
    for x in (16, 22, 28, 34):
        for z in (24, 40):
            cars.append(parked_car("Parked%d" % k, x, z, 0, k % len(CAR_COLOURS)))
            k += 1
    for x in (28, 44):
        cars.append(parked_car("Parked%d" % k, x, -44, 90, k % len(CAR_COLOURS)))
        k += 1
    # Market people stand at the stalls.
    people = []
    for i, (x, z, yaw) in enumerate(((-86, -74, 90), (-54, -74, 270), (-86, -53, 90), (-54, -53, 270),
                                     (-82, -65, 45), (-58, -66, 300), (-77, -58, 180), (-62, -76, 0))):
        people.append(figure("MarketPerson%d" % i, x, z, i % len(SHIRTS), yaw))
    return [{"name": "Trees", "components": [], "children": trees},
            {"name": "Lamps", "components": [], "children": lamps},
            {"name": "SquareProps", "components": [], "children": square},
            {"name": "ParkedCars", "components": [], "children": cars},
            {"name": "MarketPeople", "components": [], "children": people}]


# --- Traffic: the street network, civilian cars on its lanes, passers-by on the pavements ------
def along_x(s):
    return (s[3] - s[1]) > (s[4] - s[2])


def touches(a, b):
    return a[1] <= b[3] and b[1] <= a[3] and a[2] <= b[4] and b[2] <= a[4]


def street_network():
    """Nodes at the junctions (where a north-south street meets an east-west one) and near the
    ends of the streets that end nowhere; roads between the nodes next to each other along a
    street, each with its lane offset (a quarter of the street's width)."""
    nodes, on = [], {s[0]: [] for s in STREETS}

    def node(x, z):
        for i, (nx, nz) in enumerate(nodes):
            if abs(nx - x) < 0.5 and abs(nz - z) < 0.5:
                return i
        nodes.append((x, z))
        return len(nodes) - 1

    for n in STREETS:
        if along_x(n):
            continue
        for e in STREETS:
            if along_x(e) and touches(n, e):
                k = node((n[1] + n[3]) / 2, (e[2] + e[4]) / 2)
                on[n[0]].append(k)
                on[e[0]].append(k)
    for s in STREETS:
        name, x0, z0, x1, z1 = s
        for end in (0, 1):
            if along_x(s):
                cz = (z0 + z1) / 2
                x = x0 if end == 0 else x1
                if any(t[0] != name and not along_x(t) and inside((t[1], t[2], t[3], t[4]), x, cz, 0.5)
                       for t in STREETS):
                    continue
                on[name].append(node(x + (8 if end == 0 else -8), cz))
            else:
                cx = (x0 + x1) / 2
                z = z0 if end == 0 else z1
                if any(t[0] != name and along_x(t) and inside((t[1], t[2], t[3], t[4]), cx, z, 0.5)
                       for t in STREETS):
                    continue
                on[name].append(node(cx, z + (8 if end == 0 else -8)))
    roads, offsets, segments = [], [], []
    for s in STREETS:
        name = s[0]
        key = (lambda k: nodes[k][0]) if along_x(s) else (lambda k: nodes[k][1])
        ks = sorted(set(on[name]), key=key)
        width = (s[4] - s[2]) if along_x(s) else (s[3] - s[1])
        for a, b in zip(ks, ks[1:]):
            roads += [a, b]
            offsets.append(width / 4)
            segments.append((s, a, b))
    return nodes, roads, offsets, segments


def cross_half(nodes, k, street):
    """Half the width of the street that crosses `street` at node k (0 at a street's end)."""
    x, z = nodes[k]
    for s in STREETS:
        if s[0] == street[0] or along_x(s) == along_x(street):
            continue
        # A street that ends at this one's side meets it there too (the node lies on this one).
        if inside((s[1], s[2], s[3], s[4]), x, z, 12.5):
            return ((s[3] - s[1]) if not along_x(s) else (s[4] - s[2])) / 2
    return None


def traffic_car(name, x, z, yaw, colour, seed):
    car = parked_car(name, x, z, yaw, colour)
    car["components"] = [
        {"type": "TrafficCar", "speed": round(7 + (seed % 4) * 0.75, 2), "seed": seed},
        {"type": "BoxCollider", "enabled": False, "pairsWithTriggers": False, "size": [2, 1.2, 4.5]},
        {"type": "Rigidbody", "enabled": False, "mass": 1200, "drag": 0.1, "angularDrag": 2}]
    return car


def passerby(name, path, crossings, start, shirt, speed=1.3):
    return {"name": name, "position": path[start], "components": [
        {"type": "Passerby", "path": path, "crossings": crossings, "speed": speed, "start": start}],
        "children": [piece("Figure", (0, 0.9, 0), (0.6, 1.8, 0.6), "MatShirt%d" % shirt,
                           mesh="PersonFigure")]}


def traffic(points):
    nodes, roads, offsets, segments = street_network()
    y = 0.8
    # Cars: spread along the lanes, clear of the junctions and of every level place.
    spots = []
    for (s, a, b), off in zip(segments, offsets):
        for fr, to in ((a, b), (b, a)):
            (ax, az), (bx, bz) = nodes[fr], nodes[to]
            length = math.hypot(bx - ax, bz - az)
            dx, dz = (bx - ax) / length, (bz - az) / length
            rx, rz = dz, -dx  # to the right of the way
            d = 14.0
            while d < length - 14:
                x, z = ax + dx * d + rx * off, az + dz * d + rz * off
                if all(math.hypot(px - x, pz - z) > 14 for px, pz in points):
                    spots.append((round(x, 2), round(z, 2), round(math.degrees(math.atan2(dx, dz)) % 360, 1)))
                d += 20
    picked = spots[::max(1, len(spots) // 24)][:24]
    cars = [traffic_car("TrafficCar%d" % i, x, z, yaw, i % len(CAR_COLOURS), i)
            for i, (x, z, yaw) in enumerate(picked)]
    # Passers-by: round a street's stretch between two junctions, along one pavement, over the
    # crossing at the far end, back along the other and over the near crossing.
    people = []
    k = 0
    for s, a, b in segments:
        ha, hb = cross_half(nodes, a, s), cross_half(nodes, b, s)
        (ax, az), (bx, bz) = nodes[a], nodes[b]
        width = (s[4] - s[2]) if along_x(s) else (s[3] - s[1])
        side = width / 2 + PAVEMENT / 2
        if ha is None or hb is None:
            # Towards a street's end, with no crossing there: up and down each pavement.
            lo = (ax if along_x(s) else az) + (ha + 2.5 if ha is not None else 6)
            hi = (bx if along_x(s) else bz) - (hb + 2.5 if hb is not None else 6)
            if hi - lo < 20:
                continue
            for sign in (1, -1):
                if along_x(s):
                    path = [[lo, 0.15, az + sign * side], [hi, 0.15, az + sign * side]]
                else:
                    path = [[ax + sign * side, 0.15, lo], [ax + sign * side, 0.15, hi]]
                path = [[round(v, 2) for v in p] for p in path]
                people.append(passerby("Passerby%d" % k, path, [], k % 2, k % len(SHIRTS)))
                k += 1
            continue
        if along_x(s):
            xa, xb, cz = ax + ha + 2.5, bx - hb - 2.5, az
            if xb - xa < 12:
                continue
            path = [[xa, 0.15, cz + side], [xb, 0.15, cz + side], [xb, 0.15, cz - side], [xa, 0.15, cz - side]]
        else:
            za, zb, cx = az + ha + 2.5, bz - hb - 2.5, ax
            if zb - za < 12:
                continue
            path = [[cx - side, 0.15, za], [cx - side, 0.15, zb], [cx + side, 0.15, zb], [cx + side, 0.15, za]]
        path = [[round(v, 2) for v in p] for p in path]
        span = abs(path[1][0] - path[0][0]) + abs(path[1][2] - path[0][2])
        starts = [(0, 1.3), (1, 1.3), (2, 1.3), (3, 1.3)] if span > 30 else [(0, 1.3), (2, 1.3)]
        if span > 60:
            starts += [(0, 1.0), (2, 1.6)]
        for start, speed in starts:
            people.append(passerby("Passerby%d" % k, path, [1, 3], start, k % len(SHIRTS), speed))
            k += 1
    # Three dozen at most, spread over the town's stretches (each keeps its own number).
    if len(people) > 36:
        people = [people[round(i * len(people) / 36)] for i in range(36)]
    network = {"type": "Traffic", "nodes": [[x, 0, z] for x, z in nodes], "roads": roads,
               "laneOffsets": offsets}
    return [{"name": "Traffic", "components": [network], "children": cars + people}]


# --- Named meshes ------------------------------------------------------------------------------
def part(shape, center, size, color=None, rotation=None, name=None):
    p = {"shape": shape, "center": [round(v, 4) for v in center], "size": [round(v, 4) for v in size]}
    if rotation:
        p["rotation"] = rotation
    if color:
        p["color"] = hexc(color) if isinstance(color, str) else color
    if name:
        p["name"] = name
    return p


def town_meshes():
    meshes = {}
    for storeys in range(2, 9):
        parts = [part("Cube", (0, 0, 0), (1, 1, 1), name="walls")]
        band = 1.0 / storeys
        for s in range(storeys):
            y = -0.5 + band * (s + 0.55)
            h = band * 0.4
            parts.append(part("Cube", (0, y, 0), (1.004, h, 0.8), PAL["window"], name="windows%d" % s))
            parts.append(part("Cube", (0, y, 0), (0.8, h, 1.004), PAL["window"]))
        parts.append(part("Cube", (0, 0.49, 0), (1.02, 0.02 * 8 / storeys, 1.02), PAL["rim"], name="roof rim"))
        meshes["Building%d" % storeys] = {"parts": parts}
    meshes["Bench"] = {"parts": [part("Cube", (0, 0.1, 0), (1, 0.2, 1)),
                                 part("Cube", (-0.4, -0.3, 0), (0.1, 0.6, 0.8), PAL["rail"]),
                                 part("Cube", (0.4, -0.3, 0), (0.1, 0.6, 0.8), PAL["rail"])]}
    meshes["TimeBomb"] = {"parts": [part("Cube", (0, 0, 0), (1, 0.8, 1)),
                                    part("Cylinder", (0, 0.45, 0), (0.3, 0.1, 0.3), PAL["dark"], name="timer"),
                                    part("Cube", (0.3, 0.42, 0.3), (0.15, 0.15, 0.15), PAL["beacon"], name="lamp")]}
    meshes["Beacon"] = {"parts": [part("Cylinder", (0, 0, 0), (1, 1, 1))]}
    return meshes


def vehicle_meshes():
    m = {}
    # Parts fill a unit box; the renderer stretches it to the vehicle's size.
    def car(body, cabin, lights=True, doors=None):
        parts = [part("Cube", (0, -0.15, 0), (1, 0.55, 1), body, name="body"),
                 part("Cube", (0, 0.27, -0.1), (0.86, 0.38, 0.5), PAL["window"], name="cabin")]
        if doors:
            parts.append(part("Cube", (0, -0.12, 0.02), (1.01, 0.3, 0.32), doors, name="doors"))
        if lights:
            parts += [part("Cube", (-0.35, -0.1, 0.5), (0.18, 0.1, 0.02), PAL["light"], name="headlight"),
                      part("Cube", (0.35, -0.1, 0.5), (0.18, 0.1, 0.02), PAL["light"], name="headlight"),
                      part("Cube", (-0.35, -0.1, -0.5), (0.18, 0.1, 0.02), PAL["red"], name="taillight"),
                      part("Cube", (0.35, -0.1, -0.5), (0.18, 0.1, 0.02), PAL["red"], name="taillight")]
        return {"parts": parts}
    m["PoliceCarBody"] = car(PAL["police"], None, doors=PAL["door"])
    m["CarBody"] = car(None, None)
    m["CarBody"]["parts"][0].pop("color", None)
    m["BusBody"] = {"parts": [part("Cube", (0, -0.05, 0), (1, 0.85, 1), PAL["bus"], name="body"),
                              part("Cube", (0, 0.2, 0), (1.01, 0.25, 0.9), PAL["dark"], name="window band"),
                              part("Cube", (0, 0.2, 0.5), (0.9, 0.3, 0.01), PAL["dark"], name="windscreen"),
                              part("Cube", (-0.35, -0.3, 0.5), (0.15, 0.06, 0.01), PAL["light"], name="headlight"),
                              part("Cube", (0.35, -0.3, 0.5), (0.15, 0.06, 0.01), PAL["light"], name="headlight")]}
    m["MotorbikeBody"] = {"parts": [part("Cube", (0, 0, 0), (0.35, 0.35, 0.7), PAL["bike"], name="body"),
                                    part("Cube", (0, 0.2, 0.36), (0.9, 0.06, 0.06), PAL["dark"], name="handlebar"),
                                    part("Cube", (0, 0.05, 0.5), (0.2, 0.12, 0.02), PAL["light"], name="headlight")]}
    m["Wheel"] = {"parts": [part("Cylinder", (0, 0, 0), (1, 1, 1), rotation=[0, 0, 90]),
                            part("Cylinder", (0, 0, 0), (0.5, 1.02, 0.5), PAL["rail"], rotation=[0, 0, 90], name="hub")]}
    m["LightBarHalf"] = {"parts": [part("Cube", (0, 0, 0), (1, 1, 1))]}
    return m


def people_meshes():
    def fig(uniform, cap):
        parts = [part("Capsule", (0, -0.12, 0), (0.9, 0.76, 0.7), uniform, name="body"),
                 part("Sphere", (0, 0.37, 0), (0.5, 0.24, 0.5), PAL["skin"], name="head")]
        if cap:
            parts.append(part("Cylinder", (0, 0.48, 0.03), (0.55, 0.05, 0.6), cap, name="cap"))
        return {"parts": parts}
    return {"OfficerFigure": fig(PAL["uniform"], PAL["cap"]),
            "PersonFigure": fig(None, None),
            "PrisonerFigure": fig("#F79646", None),
            "GuardFigure": fig(PAL["uniform"], PAL["cap"]),
            "RiderFigure": fig(PAL["uniform"], PAL["cap"])}


def meshes_text(meshes):
    return json.dumps({"meshes": meshes}, indent=1) + "\n"


def main():
    # --check writes nothing: it fails, naming the files, when the committed ones are not what
    # this program makes (a hand edit, or a level object moved without running it).
    parser = argparse.ArgumentParser(
        prog="tools/gen_town.py",
        description="Writes the gameplay scene's town part files (assets/scenes/GamePlay/town_*.json)"
        " and the named meshes (assets/meshes/{town,vehicles,people}.json) from the level files.")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; exit 1, naming the files, when the committed ones differ")
    check = parser.parse_args().check
    points = keep_clear_points()
    parts = {
        "town_materials.json": ("The town's materials (palette of the art guide).", materials()),
        "town_streets.json": ("Streets, pavements, crossings, squares and road-end barriers.", streets()),
        "town_places.json": ("Police station, fuel station, market, bus stops, canal banks and bridges.", places()),
        "town_buildings.json": ("Building blocks of 2 to 8 storeys, solid.", buildings(points)),
        "town_props.json": ("Trees, lamps, benches, parked cars and market people.", props(points)),
        "town_traffic.json": ("The street network, civilian cars on its lanes and passers-by.", traffic(points)),
    }
    files = {}
    total = 0
    for name, (comment, objs) in parts.items():
        files[os.path.join(SCENES, "GamePlay", name)] = part_text(comment, objs)
        total += count(objs)
        if not check:
            print("%-22s %5d objects" % (name, count(objs)))
    if not check:
        print("total %d objects" % total)
    files[os.path.join(MESHES, "town.json")] = meshes_text(town_meshes())
    files[os.path.join(MESHES, "vehicles.json")] = meshes_text(vehicle_meshes())
    files[os.path.join(MESHES, "people.json")] = meshes_text(people_meshes())
    stale = []
    for path, text in files.items():
        if check:
            try:
                with open(path) as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                stale.append(os.path.relpath(path, ROOT))
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
    if stale:
        print("gen_town: not what tools/gen_town.py writes: " + ", ".join(stale)
              + " (run it and commit the result)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
