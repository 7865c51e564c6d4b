# What an installed copy holds, and the Debian package CPack makes of it (scripts/package.sh).
include(GNUInstallDirs)

install(TARGETS orvane orvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# For a Prometheus and a Grafana that watch the runners of many sites: alerting rules (with their unit tests, for
# whoever edits them) and a dashboard.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/prometheus/orvane-rules.yml
              ${CMAKE_SOURCE_DIR}/packaging/prometheus/orvane-rules.test.yml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane/prometheus)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/grafana/orvane-dashboard.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/orvane/grafana)

# The man page and the bash completion are written from orvane-cli's own --help and `completion bash`, so they
# cannot drift from the program.
find_program(HELP2MAN help2man REQUIRED)
set(cli_man_page ${CMAKE_BINARY_DIR}/orvane-cli.1)
set(cli_completion ${CMAKE_BINARY_DIR}/orvane-cli.bash)
add_custom_command(OUTPUT ${cli_man_page}
    COMMAND ${HELP2MAN} --no-info --section=1 "--name=see what is on a small network from the command line"
            --output=${cli_man_page} $<TARGET_FILE:orvane-cli>
    DEPENDS orvane-cli VERBATIM)
add_custom_command(OUTPUT ${cli_completion}
    COMMAND $<TARGET_FILE:orvane-cli> completion bash > ${cli_completion}
    DEPENDS orvane-cli)
add_custom_target(orvane_cli_docs ALL DEPENDS ${cli_man_page} ${cli_completion})
install(FILES ${cli_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${cli_completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME orvane-cli)

set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane developers")
set(CPACK_PACKAGE_CONTACT "Orvane developers <orvane@localhost>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}~alpha")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "See what is on a small network: hosts, open ports, web services")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvane sweeps a subnet and names its hosts, finds open TCP ports, checks web services and their\n"
    "certificates, and keeps the results in a local inventory. A desktop window (orvane) and a command-line\n"
    "companion (orvane-cli).")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The shared libraries' packages come from dpkg-shlibdeps; these are what the programs run or read.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, iputils-ping, net-tools, ieee-data")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
include(CPack)
