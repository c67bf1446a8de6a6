# Completes the social schema with its envelope KvSoc, built from the envelope table.
#
#   cmake -DSCHEMA=kivo_soc.proto -DTABLE=soc_envelope.tsv -DOUTPUT=<dir>/kivo_soc.proto -P soc_envelope_gen.cmake
#
# The schema carries the line "// @@SOC_ENVELOPE@@" where the envelope goes. Each table row
# "<type> <field> <Message>" gives one enumerator of KvSoc.Type and the optional message field that
# carries that type; a row "- <field> <scalar>" adds a field that belongs to no type. Field 1 is the
# required type. Enumerators are SOC_ plus the message name in upper snake case, so they can never
# be spelled like a message class; type 0 is SOC_NONE, the type of a fresh envelope.
cmake_minimum_required(VERSION 3.25)

foreach(var SCHEMA TABLE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "soc_envelope_gen: ${var} not given")
  endif()
endforeach()

# RecordingRecentListReq -> recording_recent_list_req; CommentDetailByIDReq -> comment_detail_by_id_req
function(soc_snake_case out name)
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" s "${name}")
  string(REGEX REPLACE "([A-Z])([A-Z][a-z])" "\\1_\\2" s "${s}")
  string(TOLOWER "${s}" s)
  set(${out} "${s}" PARENT_SCOPE)
endfunction()

function(soc_fail line msg)
  message(FATAL_ERROR "${TABLE}: ${msg}: '${line}'")
endfunction()

file(STRINGS "${TABLE}" rows)
set(enumerators "    SOC_NONE = 0;\n")
set(field_keys)          # "<zero-padded field>|<declaration>|<comment>", sorted into field order below
                         # (no semicolons inside: they would split the CMake list)
set(seen_fields 1)       # field 1 is the type itself
set(seen_messages)
set(expected_type 1)
foreach(row IN LISTS rows)
  if(row MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT row MATCHES "^([0-9]+|-)[ \t]+([0-9]+)[ \t]+([A-Za-z][A-Za-z0-9_]*)[ \t]*$")
    soc_fail("${row}" "malformed row")
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(field "${CMAKE_MATCH_2}")
  set(what "${CMAKE_MATCH_3}")
  if(field IN_LIST seen_fields OR field EQUAL 0 OR field GREATER 536870911)
    soc_fail("${row}" "field number used twice or out of range")
  endif()
  list(APPEND seen_fields ${field})
  string(LENGTH "${field}" len)
  math(EXPR pad "6 - ${len}")
  string(REPEAT "0" ${pad} zeros)

  if(type STREQUAL "-")
    if(NOT what MATCHES "^(string|bytes|bool|u?int(32|64)|s?fixed(32|64))$")
      soc_fail("${row}" "an untyped field must be a scalar")
    endif()
    list(APPEND field_keys "${zeros}${field}|optional ${what} extra_${field} = ${field}|  // belongs to no type: carried, copied and merged, never read")
    continue()
  endif()

  if(NOT type EQUAL expected_type)
    soc_fail("${row}" "types must run 1, 2, 3... without gaps (expected ${expected_type})")
  endif()
  math(EXPR expected_type "${type} + 1")
  if(what IN_LIST seen_messages)
    soc_fail("${row}" "message carried under two types")
  endif()
  list(APPEND seen_messages ${what})

  soc_snake_case(snake "${what}")
  string(TOUPPER "${snake}" upper)
  string(APPEND enumerators "    SOC_${upper} = ${type};\n")
  list(APPEND field_keys "${zeros}${field}|optional ${what} ${snake} = ${field}|")
endforeach()

if(expected_type EQUAL 1)
  message(FATAL_ERROR "${TABLE}: no message types")
endif()

list(SORT field_keys)
set(fields "")
foreach(key IN LISTS field_keys)
  string(REGEX MATCH "^[0-9]+\\|([^|]*)\\|(.*)$" unused "${key}")
  string(APPEND fields "  ${CMAKE_MATCH_1};${CMAKE_MATCH_2}\n")
endforeach()

get_filename_component(table_name "${TABLE}" NAME)
set(envelope "// Generated from ${table_name} by soc_envelope_gen.cmake: edit the table, not this text.
// The envelope of every social exchange: the message of the envelope's type is the one field set.
message KvSoc {
  enum Type {
${enumerators}  }
  required Type type = 1;
${fields}}")

file(READ "${SCHEMA}" schema)
string(FIND "${schema}" "// @@SOC_ENVELOPE@@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SCHEMA}: marker '// @@SOC_ENVELOPE@@' not found")
endif()
string(REPLACE "// @@SOC_ENVELOPE@@" "${envelope}" schema "${schema}")

# Rewrite only on change so that an unchanged table does not recompile the generated code.
file(WRITE "${OUTPUT}.tmp" "${schema}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
