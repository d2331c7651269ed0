# Quoting a path for the files that run it: desktop entries and systemd units.

# desktop_exec_quote(VAR PATH): PATH as the program of a desktop entry's Exec
# key. A path with characters the Exec rules reserve is put in double quotes
# with ", `, $ and \ escaped; % is doubled; then, as for every string value,
# each backslash is doubled.
function(desktop_exec_quote var path)
  set(value "${path}")
  if(NOT value MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(REPLACE "%" "%%" value "${value}")
  string(REPLACE "\\" "\\\\" value "${value}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# desktop_string(VAR PATH): PATH as a plain string value of a desktop entry
# (TryExec): only the backslash is escaped.
function(desktop_string var path)
  string(REPLACE "\\" "\\\\" value "${path}")
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# systemd_exec_quote(VAR PATH): PATH as the program of a unit's ExecStart.
# Backslashes are escaped and % (a specifier) doubled ($ is taken as it is in
# the program's path), and a path with other characters than the plain ones
# is put in double quotes.
function(systemd_exec_quote var path)
  set(value "${path}")
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "%" "%%" value "${value}")
  if(NOT path MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(value "\"${value}\"")
  endif()
  set(${var} "${value}" PARENT_SCOPE)
endfunction()
