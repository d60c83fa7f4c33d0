#!/usr/bin/python3
"""Copies the screenshots the README and the AppStream data show from the end-to-end runs'
output (build/screens/, written by the screen tests) into docs/screens/, scaled to three
quarters and reduced to a 256-colour palette so that they stay a few hundred KB in all.
    /usr/bin/python3 scripts/readme_screens.py [SCREENS_DIR]
Run it after `ctest --test-dir build -L ui` and commit the results.
"""

import os
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit("readme_screens.py needs Pillow: apt-get install python3-pil, then run it with "
             "/usr/bin/python3")

# README name <- screenshot of the screen tests
CHOSEN = {
    "login.png": "login-landscape.png",            # LoginScreenTest
    "main-grid.png": "session-root-grid-landscape.png",      # MainScreenSessionTest
    "main-list.png": "session-folder-list-landscape.png",    # MainScreenSessionTest
    "viewer.png": "viewer-image-landscape.png",    # ViewerEndToEndTest
    "album.png": "e2e-album-landscape.png",        # PhotosAndHistorySessionTest
}
SCALE = 0.75


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "screens")
    target = os.path.join(here, "..", "docs", "screens")
    os.makedirs(target, exist_ok=True)
    for name, shot in CHOSEN.items():
        image = Image.open(os.path.join(source, shot)).convert("RGB")
        size = (round(image.width * SCALE), round(image.height * SCALE))
        image = image.resize(size, Image.Resampling.LANCZOS)
        image = image.quantize(colors=256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
        image.save(os.path.join(target, name), optimize=True)


if __name__ == "__main__":
    main()
