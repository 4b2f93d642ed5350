# `cpack -G DEB` after a build: one package with the client, the simulator and their files.
# Its dependencies are the run-time Debian packages behind scripts/setup.sh (the libraries the
# programs link, found by dpkg-shlibdeps, and the CJK fonts the windows are drawn with).
set(CPACK_PACKAGE_NAME "quorvel")
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Simulated futures-trading course: desktop client and training-service simulator")
set(CPACK_PACKAGE_CONTACT "Quorvel maintainers <maintainers@quorvel.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "education")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-arphic-uming, fonts-noto-cjk")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR "DEB")
include(CPack)
