#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kivo need, when any is
# missing; does nothing (and needs no network) when all are there. `make run`,
# `make test` and .ci/run call it first.
set -euo pipefail

packages=(
  cmake make g++ pkg-config                     # the build
  libgtest-dev libgmock-dev libbenchmark-dev    # tests and benchmarks
  libeigen3-dev                                 # the dense LU of --verify and kivo-data io
  nlohmann-json3-dev libxxhash-dev               # the run record
  zlib1g-dev libxlsxwriter-dev                  # kivo-data's workbooks
  clang libclang-rt-14-dev                      # the fuzz targets
  parallel chromium python3-openpyxl            # tests of jobs, pages and workbooks
  hyperfine                                     # the benchmark scripts' whole-command timings
)

need=()
for pkg in "${packages[@]}"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0
if ! command -v apt-get >/dev/null; then
  echo "install_packages: missing ${need[*]}; install them with your system's package manager" >&2
  exit 1
fi
echo "install_packages: installing ${need[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
sudo=()
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then sudo=(sudo -E); fi
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${need[@]}"
