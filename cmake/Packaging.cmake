# The Debian package: `cpack -G DEB` in a release build makes quillet_<version>_amd64.deb.
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "The Quillet developers")
set(CPACK_PACKAGE_CONTACT "The Quillet developers <maintainers@users.noreply.c-seed-17baa343.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "desktop tool for sellers on the Taobao and Tmall marketplaces")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillet shows where items rank in the marketplace's mobile search and among paid
placements, keyword suggestions with volumes and hot tags, a buyer account's reputation,
an item's listing times, its title and pictures, its reviews with every photo, and a
four-week rank chart.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Depends comes from the shared libraries the program and its browser module link, plus the
# SQLite driver of Qt SQL, which the rank history loads as a plugin.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# Without a CJK font every Chinese text is a row of boxes; WebP pictures need the image-format
# plugins; the window needs a platform plugin to open on a desktop; a shared rank history on a
# PostgreSQL server needs that driver of Qt SQL.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-wqy-microhei, qt6-image-formats-plugins, qt6-qpa-plugins, libqt6sql6-psql")
include(CPack)
