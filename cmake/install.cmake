# Installation layout (`make install PREFIX=...`, DESTDIR honoured by
# `cmake --install`) and the tests that check it, the man page and the shell
# completion.
include(GNUInstallDirs)

install(TARGETS kavo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/kavo.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/completion/kavo.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME kavo)
install(FILES ${PROJECT_SOURCE_DIR}/completion/_kavo
  DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)

if(KAVO_TESTS)
  # Exit code 77 means the tool that the check needs is missing (.ci/run
  # installs it).
  add_test(NAME install.man_page_renders
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install_man_test.sh ${PROJECT_SOURCE_DIR}/doc/kavo.1)
  foreach(tool export import)
    add_test(NAME install.man_page_renders.kavo-${tool}
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install_man_test.sh
        ${PROJECT_SOURCE_DIR}/doc/kavo-${tool}.1 NAME SYNOPSIS DESCRIPTION OPTIONS FORMATS
        "EXIT STATUS" FILES EXAMPLES "SEE ALSO")
    set_tests_properties(install.man_page_renders.kavo-${tool}
      PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
  endforeach()
  add_test(NAME install.man_page_renders.kavo-sync
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install_man_test.sh
      ${PROJECT_SOURCE_DIR}/doc/kavo-sync.1 NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS SAFETY
      "LOG FORMAT" "EXIT STATUS" FILES ENVIRONMENT EXAMPLES "SEE ALSO")
  set_tests_properties(install.man_page_renders.kavo-sync PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
  add_test(NAME install.bash_completion
    COMMAND bash ${PROJECT_SOURCE_DIR}/completion/kavo_bash_test.sh ${PROJECT_SOURCE_DIR})
  add_test(NAME install.companions_bash_completion
    COMMAND bash ${PROJECT_SOURCE_DIR}/completion/companions_bash_test.sh ${PROJECT_SOURCE_DIR})
  add_test(NAME install.zsh_completion
    COMMAND sh -c "command -v zsh >/dev/null 2>&1 || exit 77; exec zsh -f \"$0\" \"$1\""
      ${PROJECT_SOURCE_DIR}/completion/kavo_zsh_test.zsh ${PROJECT_SOURCE_DIR})
  add_test(NAME install.prefix_layout
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install_test.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR})
  set_tests_properties(install.man_page_renders install.zsh_completion
    PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
endif()
