#!/usr/bin/env python3
"""Draws the onboarding images (the program's own artwork) as SVG and turns
them into the WebP files under public/onboarding. Needs rsvg-convert
(librsvg2-bin) and cwebp (webp); run it again after changing a drawing."""
import math
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'public', 'onboarding')
ACCENT = '#ff4d00'
FONT = "font-family='DejaVu Sans, sans-serif'"


def background(w, h, glow_x, glow_y):
    return f"""
  <defs>
    <linearGradient id='bg' x1='0' y1='0' x2='1' y2='1'>
      <stop offset='0' stop-color='#1d1c1a'/><stop offset='1' stop-color='#0f0f0e'/>
    </linearGradient>
    <radialGradient id='glow' cx='{glow_x}' cy='{glow_y}' r='0.55'>
      <stop offset='0' stop-color='{ACCENT}' stop-opacity='0.45'/>
      <stop offset='1' stop-color='{ACCENT}' stop-opacity='0'/>
    </radialGradient>
  </defs>
  <rect width='{w}' height='{h}' fill='url(#bg)'/>
  <rect width='{w}' height='{h}' fill='url(#glow)'/>"""


def keycap(x, y, label, size=220):
    fs = size * (0.34 if len(label) > 2 else 0.4)
    return f"""
  <g transform='translate({x},{y})'>
    <rect x='0' y='14' width='{size}' height='{size}' rx='{size*0.16}' fill='#0a0a09'/>
    <rect x='0' y='0' width='{size}' height='{size}' rx='{size*0.16}' fill='#2b2a27' stroke='#4a4945' stroke-width='3'/>
    <rect x='{size*0.1}' y='{size*0.08}' width='{size*0.8}' height='{size*0.74}' rx='{size*0.12}' fill='#33322f'/>
    <text x='{size/2}' y='{size*0.56}' text-anchor='middle' {FONT} font-weight='bold' font-size='{fs}' fill='{ACCENT}'>{label}</text>
  </g>"""


def wave(cx, cy, width, bars, height, color=ACCENT, opacity=1.0):
    step = width / bars
    out = []
    for i in range(bars):
        t = i / (bars - 1)
        amp = (0.25 + 0.75 * abs(math.sin(t * math.pi * 3.2 + 0.6))) * math.sin(t * math.pi) ** 0.6
        bh = max(8, height * amp)
        x = cx - width / 2 + i * step
        out.append(
            f"<rect x='{x:.1f}' y='{cy - bh/2:.1f}' width='{step*0.55:.1f}' height='{bh:.1f}' rx='{step*0.27:.1f}' fill='{color}' opacity='{opacity}'/>"
        )
    return '\n  '.join(out)


def svg(w, h, body):
    return f"<svg xmlns='http://www.w3.org/2000/svg' width='{w}' height='{h}' viewBox='0 0 {w} {h}'>{body}\n</svg>\n"


W, H = 662, 960  # the left 46 % of the card, drawn at twice its size

DRAWINGS = {
    'corvane_app_opener': svg(W, H, background(W, H, 0.5, 0.42) + f"""
  <circle cx='{W/2}' cy='380' r='150' fill='none' stroke='{ACCENT}' stroke-width='14'/>
  <circle cx='{W/2}' cy='380' r='112' fill='#1a1918'/>
  {wave(W/2, 380, 170, 9, 150)}
  <text x='{W/2}' y='640' text-anchor='middle' {FONT} font-weight='bold' font-size='64' fill='#e9e8e4'>Corvane</text>
  <text x='{W/2}' y='700' text-anchor='middle' {FONT} font-size='30' fill='#83827a'>your voice, everywhere</text>"""),
    'f8_banner': svg(W, H, background(W, H, 0.5, 0.3) + keycap(W/2 - 110, 150, 'F8') + f"""
  {wave(W/2, 560, 440, 21, 150)}
  <rect x='110' y='700' width='360' height='22' rx='11' fill='#3a3935'/>
  <rect x='110' y='750' width='280' height='22' rx='11' fill='#3a3935'/>
  <rect x='402' y='742' width='6' height='40' fill='{ACCENT}'/>"""),
    'f9_banner': svg(W, H, background(W, H, 0.5, 0.3) + keycap(W/2 - 110, 150, 'F9') + f"""
  <rect x='90' y='470' width='380' height='110' rx='28' fill='#2b2a27'/>
  <rect x='126' y='505' width='280' height='18' rx='9' fill='#55534d'/>
  <rect x='126' y='537' width='200' height='18' rx='9' fill='#55534d'/>
  <rect x='200' y='620' width='372' height='150' rx='28' fill='{ACCENT}' opacity='0.9'/>
  <rect x='236' y='656' width='300' height='18' rx='9' fill='#fff' opacity='0.85'/>
  <rect x='236' y='690' width='250' height='18' rx='9' fill='#fff' opacity='0.85'/>
  <rect x='236' y='724' width='170' height='18' rx='9' fill='#fff' opacity='0.85'/>"""),
    'f10_banner': svg(W, H, background(W, H, 0.5, 0.3) + keycap(W/2 - 110, 150, 'F10') + f"""
  <rect x='100' y='480' width='462' height='28' rx='8' fill='#3a3935'/>
  <rect x='100' y='530' width='462' height='28' rx='8' fill='{ACCENT}' opacity='0.35'/>
  <rect x='100' y='580' width='300' height='28' rx='8' fill='{ACCENT}' opacity='0.35'/>
  <path d='M331 640v70m-28-28l28 28 28-28' stroke='#83827a' stroke-width='8' fill='none' stroke-linecap='round' stroke-linejoin='round'/>
  <rect x='100' y='740' width='462' height='28' rx='8' fill='#e9e8e4' opacity='0.85'/>
  <rect x='100' y='790' width='360' height='28' rx='8' fill='#e9e8e4' opacity='0.85'/>"""),
    'autostart_req': svg(W, H, background(W, H, 0.5, 0.4) + f"""
  <circle cx='{W/2}' cy='380' r='150' fill='#1a1918' stroke='#3a3935' stroke-width='6'/>
  <path d='M{W/2 - 80} 330 A 95 95 0 1 0 {W/2 + 80} 330' fill='none' stroke='{ACCENT}' stroke-width='22' stroke-linecap='round' transform='rotate(0 {W/2} 380)'/>
  <path d='M{W/2} 270v110' stroke='{ACCENT}' stroke-width='22' stroke-linecap='round'/>
  <rect x='{W/2 - 90}' y='640' width='180' height='96' rx='48' fill='{ACCENT}'/>
  <circle cx='{W/2 + 42}' cy='688' r='36' fill='#fff'/>"""),
}

BW, BH = 1440, 336  # the terms step's banner across the card, at twice its size
DRAWINGS['corvane_onboarding_banner'] = svg(BW, BH, background(BW, BH, 0.5, 0.5) + f"""
  {wave(BW/2, BH/2, 1100, 55, 210, opacity=0.9)}""")


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, text in DRAWINGS.items():
            src = os.path.join(tmp, name + '.svg')
            png = os.path.join(tmp, name + '.png')
            with open(src, 'w') as f:
                f.write(text)
            subprocess.run(['rsvg-convert', '-o', png, src], check=True)
            subprocess.run(['cwebp', '-quiet', '-q', '82', png, '-o', os.path.join(OUT, name + '.webp')], check=True)
            print(name)


if __name__ == '__main__':
    main()
