# make test: install what is missing, build with the sanitizers, compile what the
#            change touches at -O2 as well, run every test.
# make run:  release build, then start the library server (qanserver) and, with a display,
#            the desktop connected to it; Ctrl-C stops them.

JOBS ?= $(shell nproc)
# The test entries spend about half their time waiting on the programs,
# servers and time-outs they start, so ctest runs more of them at once than
# the build runs jobs: twice as many, at most four more (on two cores, four
# at once end the run about a third sooner than two), and at most one for
# every two gigabytes of memory: the walks each start a whole suite of
# sanitized programs (some 5 GB), and a machine out of memory then stalls
# every test past its time-out.
TEST_JOBS ?= $(shell j=$(JOBS); m=$$(awk '/MemTotal/ { print int($$2 / 2097152) }' /proc/meminfo); \
	t=$$(( j * 2 < j + 4 ? j * 2 : j + 4 )); echo $$(( m > 0 && m < t ? m : t )))

.PHONY: test run deps build-test build-release bench clean

deps:
	@scripts/deps.sh

build-test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQAN_SANITIZE=ON \
	  -DQAN_BUILD_BENCHMARKS=OFF
	cmake --build build/test -j $(JOBS)

# The units a change touches are compiled once more as the optimised build
# compiles them (scripts/check-optimised.py), for the warnings only -O2 finds.
test: build-test
	JOBS=$(JOBS) scripts/check-optimised.py build/test
	cd build/test && ctest --output-on-failure -j $(TEST_JOBS)

build-release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQAN_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS)

run: build-release
	scripts/run.sh

bench: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQAN_BUILD_TESTS=OFF -DQAN_BUILD_BENCHMARKS=ON
	cmake --build build/release -j $(JOBS)

clean:
	rm -rf build
