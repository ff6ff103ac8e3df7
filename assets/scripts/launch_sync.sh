#!/usr/bin/env bash
# Starts the platform's Python sync agent in the Python environment named by the first argument: a conda
# environment when conda is installed, otherwise a virtual environment folder of that name in the home folder.
# The name arrives as one argument and is only ever used quoted.
set -u
env_name="${1:-}"
if [ -z "$env_name" ]; then
  echo "No Python environment given." >&2
  exit 2
fi
if command -v conda >/dev/null 2>&1; then
  nohup conda run --no-capture-output -n "$env_name" python -m tamsel_sync >/dev/null 2>&1 &
  echo "Started the sync agent in the conda environment '$env_name'."
  exit 0
fi
venv="$HOME/.virtualenvs/$env_name"
if [ -x "$venv/bin/python" ]; then
  nohup "$venv/bin/python" -m tamsel_sync >/dev/null 2>&1 &
  echo "Started the sync agent in the virtual environment $venv."
  exit 0
fi
echo "No conda and no virtual environment '$env_name' found: the sync agent was not started." >&2
exit 1
