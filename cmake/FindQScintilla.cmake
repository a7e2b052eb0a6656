# FindQScintilla
# --------------
# Finds the QScintilla text control built for Qt 6 (Debian:
# libqscintilla2-qt6-dev). Call after find_package(Qt6 ... Widgets).
#
# Imported target:
#   QScintilla::QScintilla   the library, its include folder (headers are
#                            included as <Qsci/...>) and Qt6::Widgets
#
# Result variables:
#   QScintilla_FOUND, QScintilla_VERSION
# Cache variables:
#   QScintilla_INCLUDE_DIR   the folder holding Qsci/
#   QScintilla_LIBRARY       the shared library

# A QScintilla built with a CMake package of its own, as the toolkit for
# Windows is, says itself how it is used (its DLL's users define
# QSCINTILLA_DLL); Debian's has none.
find_package(QScintilla CONFIG QUIET)
if(QScintilla_FOUND AND TARGET QScintilla::qscintilla2_qt6)
    if(NOT TARGET QScintilla::QScintilla)
        add_library(QScintilla::QScintilla ALIAS QScintilla::qscintilla2_qt6)
    endif()
    return()
endif()

# Debian installs it among Qt's own headers and libraries.
set(_qsci_header_hints "")
set(_qsci_library_hints "")
if(QT6_INSTALL_PREFIX)
    list(APPEND _qsci_header_hints ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS})
    list(APPEND _qsci_library_hints ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBS})
endif()

find_path(QScintilla_INCLUDE_DIR NAMES Qsci/qsciglobal.h
    HINTS ${_qsci_header_hints} PATH_SUFFIXES qt6)
find_library(QScintilla_LIBRARY NAMES qscintilla2_qt6
    HINTS ${_qsci_library_hints})
mark_as_advanced(QScintilla_INCLUDE_DIR QScintilla_LIBRARY)

if(QScintilla_INCLUDE_DIR AND EXISTS ${QScintilla_INCLUDE_DIR}/Qsci/qsciglobal.h)
    file(STRINGS ${QScintilla_INCLUDE_DIR}/Qsci/qsciglobal.h _qsci_version_line
        REGEX "^#define QSCINTILLA_VERSION_STR[ \t]+\"[^\"]+\"")
    string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" QScintilla_VERSION "${_qsci_version_line}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(QScintilla
    REQUIRED_VARS QScintilla_LIBRARY QScintilla_INCLUDE_DIR
    VERSION_VAR QScintilla_VERSION)

if(QScintilla_FOUND AND NOT TARGET QScintilla::QScintilla)
    add_library(QScintilla::QScintilla UNKNOWN IMPORTED)
    set_target_properties(QScintilla::QScintilla PROPERTIES
        IMPORTED_LOCATION ${QScintilla_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${QScintilla_INCLUDE_DIR}
        INTERFACE_LINK_LIBRARIES Qt6::Widgets)
endif()

unset(_qsci_header_hints)
unset(_qsci_library_hints)
unset(_qsci_version_line)
