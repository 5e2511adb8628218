# The test's TSL sender: the tsl-umd-v5 package from the npm registry, fetched
# once into the build folder (cmake -DNPM=... -DDIR=... -DVERSION=... -P).
set(manifest "${DIR}/node_modules/tsl-umd-v5/package.json")
if(EXISTS "${manifest}")
    file(READ "${manifest}" text)
    string(JSON installed GET "${text}" version)
    if(installed STREQUAL VERSION)
        return()
    endif()
endif()
if(NOT NPM)
    message(FATAL_ERROR "npm not found: install nodejs and npm (scripts/common.sh lists them)")
endif()
execute_process(
    COMMAND "${NPM}" install --prefix "${DIR}" --no-save --no-package-lock --no-audit --no-fund
            "tsl-umd-v5@${VERSION}"
    RESULT_VARIABLE result TIMEOUT 240)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "npm install tsl-umd-v5@${VERSION} failed: ${result}")
endif()
