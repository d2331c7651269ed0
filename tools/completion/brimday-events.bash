# bash completion for brimday-events. The tool itself names the candidates
# (brimday-events __complete WORDS...): its commands, options and the record
# numbers of the file the command line names.

_brimday_events() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    -f | --file | -o | --output)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
  esac
  if [[ ${COMP_WORDS[*]:1:COMP_CWORD-1} == *import* && $cur != -* ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  # The tool names the candidates in their own order (event numbers 1, 2 ...
  # 10, commands as the help lists them): bash must not sort them as text.
  compopt -o nosort 2>/dev/null
  local IFS=$'\n' line
  COMPREPLY=()
  for line in $("${COMP_WORDS[0]}" __complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null); do
    COMPREPLY+=("${line%%$'\t'*}")
  done
}
complete -F _brimday_events brimday-events
