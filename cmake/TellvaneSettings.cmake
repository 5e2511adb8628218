# Build settings shared by every target of the project.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_library(tellvane_settings INTERFACE)
target_compile_features(tellvane_settings INTERFACE cxx_std_20)
target_compile_options(tellvane_settings INTERFACE -Wall -Wextra)
# Off by default, so that a newer compiler's new warning does not break a user's
# build; scripts/test (and so CI) turns it on.
option(TELLVANE_WERROR "Treat compiler warnings as errors" OFF)
if(TELLVANE_WERROR)
    target_compile_options(tellvane_settings INTERFACE -Werror)
endif()
target_compile_definitions(tellvane_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_USE_QSTRINGBUILDER
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)

if(TELLVANE_SANITIZE)
    list(JOIN TELLVANE_SANITIZE "," tellvane_sanitizers)
    target_compile_options(tellvane_settings INTERFACE
        -fsanitize=${tellvane_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    target_link_options(tellvane_settings INTERFACE -fsanitize=${tellvane_sanitizers})
endif()

# Optimized builds carry the hardening that Debian's dpkg-buildflags gives with
# hardening=+all; sanitizer builds go without, as fortified calls bypass them.
if(NOT TELLVANE_SANITIZE)
    set(tellvane_release $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
    target_compile_options(tellvane_settings INTERFACE
        "$<${tellvane_release}:-fstack-protector-strong;-Wformat;-Werror=format-security>")
    target_compile_definitions(tellvane_settings INTERFACE
        "$<${tellvane_release}:_FORTIFY_SOURCE=2>")
    target_link_options(tellvane_settings INTERFACE
        "$<${tellvane_release}:LINKER:-z,relro;LINKER:-z,now>")
endif()
