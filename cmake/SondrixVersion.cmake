# The version texts of this build and the install folders; included early, so tests can name them.
include(GNUInstallDirs)

# Installing (and packaging) never builds: the build runs first, one build at a time, through the caller's
# own build command.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(SONDRIX_APP_ID com.tamsel.sondrix)
set(SONDRIX_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/sondrix)
# Debian's place for the copyright file and further licence texts, by the package's name.
set(SONDRIX_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/sondrix)
set(SONDRIX_ICON_SIZES 16 22 24 32 48 64 128 256 512)
# Date of the release that PROJECT_VERSION names (the AppStream release entry); move it with the version.
set(SONDRIX_RELEASE_DATE 2026-12-27)

# The version text the program shows: the build number's first part names the pre-release ("0" alpha,
# "1" beta, "2" rc, "3" none), its further parts follow it ("1.2" gives "-beta.2").
function(sondrix_version_text version build_number out_text out_debian out_release_type)
  set(text ${version})
  set(type stable)
  if(NOT build_number STREQUAL "" AND NOT build_number STREQUAL version)
    string(REPLACE "." ";" parts "${build_number}")
    list(POP_FRONT parts first)
    set(labels alpha beta rc)
    if(first MATCHES "^[012]$")
      list(GET labels ${first} label)
      list(PREPEND parts ${label})
      list(JOIN parts "." suffix)
      set(text "${version}-${suffix}")
      set(type development)
    elseif(NOT first STREQUAL "3")
      message(FATAL_ERROR "SONDRIX_BUILD_NUMBER ${build_number}: the first part must be 0, 1, 2 or 3")
    endif()
  endif()
  # Debian orders "~" below everything, so 0.1.0~beta.2 comes before 0.1.0.
  string(REPLACE "-" "~" debian "${text}")
  set(${out_text} ${text} PARENT_SCOPE)
  set(${out_debian} ${debian} PARENT_SCOPE)
  set(${out_release_type} ${type} PARENT_SCOPE)
endfunction()
sondrix_version_text(${PROJECT_VERSION} "${SONDRIX_BUILD_NUMBER}" SONDRIX_VERSION_TEXT SONDRIX_DEBIAN_VERSION
  SONDRIX_RELEASE_TYPE)

