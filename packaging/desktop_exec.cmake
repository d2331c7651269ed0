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
