# How the libraries are built, sourced by scripts/windows-toolchain in the folder where the
# sources go, with $toolchain_file, $prefix, $jobs, the three versions and run() set. The cache
# is keyed by this file: a change here builds the cache anew.

# Debian's sources with Debian's patches applied, as the host's Qt was built from.
run apt-get source --only-source "qt6-base=$qt_version" "libjpeg-turbo=$jpeg_version"
qt_src=$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
jpeg_src=$(find . -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n 1)
[ -n "$qt_src" ] && [ -n "$jpeg_src" ] || { say "apt-get source gave no source trees"; exit 1; }

# The cache's folder differs from one machine and user to the next; what the compiler writes of
# a source file's path (Qt's __FILE__ in a few warnings) is made relative to it, so that the
# DLLs polymark ships are the same wherever they were built.
prefix_map=-ffile-prefix-map=$dir=.
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" -DPOLYMARK_WINDOWS_PREFIX="$prefix"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
        -DCMAKE_C_FLAGS="$prefix_map" -DCMAKE_CXX_FLAGS="$prefix_map")

say "libjpeg-turbo $jpeg_version"
run cmake -S "$jpeg_src" -B "$dir/build-jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_SIMD=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DWITH_12BIT=OFF
run cmake --build "$dir/build-jpeg" --parallel "$jobs"
run cmake --install "$dir/build-jpeg"

say "googletest $gtest_version"
run cmake -S /usr/src/googletest -B "$dir/build-gtest" "${common[@]}" -DBUILD_GMOCK=OFF \
    -Dgtest_disable_pthreads=ON -DBUILD_SHARED_LIBS=OFF
run cmake --build "$dir/build-gtest" --parallel "$jobs"
run cmake --install "$dir/build-gtest"

# Only what the program and its tests use. Off because Debian's sources or the cross-build
# cannot have them: tabletevent (the wintab headers are stripped), androiddeployqt (a Debian
# patch builds it when cross-compiling too), pkg_config, and dynamicgl with opengl.
say "Qt $qt_version"
qt_off=(tabletevent androiddeployqt pkg_config opengl dynamicgl vulkan sql network dbus
        printsupport concurrent xml zstd icu jpeg gif ico sessionmanager)
qt_features=()
for f in "${qt_off[@]}"; do qt_features+=(-DFEATURE_"$f"=OFF); done
run cmake -S "$qt_src" -B "$dir/build-qt" "${common[@]}" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_png=ON -DFEATURE_freetype=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
    "${qt_features[@]}"
run cmake --build "$dir/build-qt" --parallel "$jobs"
run cmake --install "$dir/build-qt"

