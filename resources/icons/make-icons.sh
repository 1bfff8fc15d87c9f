#!/usr/bin/env bash
# Renders the scalable icon into the fixed-size PNG that the install also ships.
set -euo pipefail
cd "$(dirname "$0")"
convert -background none org.tonvale.Tonvale.svg -resize 48x48 org.tonvale.Tonvale-48.png
