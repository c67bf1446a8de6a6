# Fills the envelope KvProto of the client-server schema from the message-type table.
#
#   cmake -DSCHEMA=<kivo_cs.proto> -DTABLE=<kv_proto_types.tsv> -DOUTPUT=<generated .proto> -P GenerateEnvelope.cmake
#
# Each table line "type<TAB>field<TAB>MessageClass" becomes the enumeration value MESSAGE_CLASS = type
# of KvProto.Type and the field "optional MessageClass message_class = field;" of KvProto. The schema
# holds one marker line for each list; everything else is copied unchanged.
cmake_minimum_required(VERSION 3.25)

foreach(var SCHEMA TABLE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "GenerateEnvelope: ${var} is not set")
  endif()
endforeach()

set(type_marker "// @@KV_PROTO_TYPE_VALUES@@")
set(field_marker "// @@KV_PROTO_MESSAGE_FIELDS@@")

# MessageClass -> message_class; a run of capitals stays one word ("SessionPWDReq" -> session_pwd_req).
function(snake_case out name)
  string(REGEX REPLACE "([A-Z]+)([A-Z][a-z])" "\\1_\\2" s "${name}")
  string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" s "${s}")
  string(TOLOWER "${s}" s)
  set(${out} "${s}" PARENT_SCOPE)
endfunction()

# Left-pads a number with zeros to nine digits so that sorting the text sorts the numbers.
function(sort_key out number)
  string(LENGTH "${number}" len)
  math(EXPR pad "9 - ${len}")
  string(REPEAT "0" ${pad} zeros)
  set(${out} "${zeros}${number}" PARENT_SCOPE)
endfunction()

file(STRINGS "${TABLE}" lines)
set(type_lines "")
set(field_entries "")
set(seen_types "")
set(seen_fields "")
set(seen_classes "")
set(line_no 0)
foreach(line IN LISTS lines)
  math(EXPR line_no "${line_no} + 1")
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+)\t([0-9]+)\t([A-Z][A-Za-z0-9]*)$")
    message(FATAL_ERROR "${TABLE}:${line_no}: expected \"type<TAB>field<TAB>MessageClass\", got \"${line}\"")
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(field "${CMAKE_MATCH_2}")
  set(class "${CMAKE_MATCH_3}")
  if(type EQUAL 0)
    message(FATAL_ERROR "${TABLE}:${line_no}: type 0 carries no message")
  endif()
  if(field EQUAL 1 OR field EQUAL 4 OR field LESS 1)
    message(FATAL_ERROR "${TABLE}:${line_no}: field ${field} belongs to the envelope itself")
  endif()
  if(type IN_LIST seen_types OR field IN_LIST seen_fields OR class IN_LIST seen_classes)
    message(FATAL_ERROR "${TABLE}:${line_no}: type ${type}, field ${field} or ${class} appears twice")
  endif()
  list(APPEND seen_types "${type}")
  list(APPEND seen_fields "${field}")
  list(APPEND seen_classes "${class}")

  snake_case(field_name "${class}")
  string(TOUPPER "${field_name}" value_name)
  string(APPEND type_lines "    ${value_name} = ${type};\n")
  sort_key(key "${field}")
  # No ";" inside a list element: CMake would split it there.
  list(APPEND field_entries "${key}|  optional ${class} ${field_name} = ${field}")
endforeach()
if(type_lines STREQUAL "")
  message(FATAL_ERROR "${TABLE}: no message types")
endif()

# Fields are declared in ascending field-number order.
list(SORT field_entries)
set(field_lines "")
foreach(entry IN LISTS field_entries)
  string(REGEX REPLACE "^[0-9]+\\|" "" entry "${entry}")
  string(APPEND field_lines "${entry};\n")
endforeach()

file(READ "${SCHEMA}" schema)
foreach(marker IN ITEMS type_marker field_marker)
  string(REGEX MATCHALL "[^\n]*${${marker}}[^\n]*\n" found "${schema}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${SCHEMA}: expected one line with \"${${marker}}\", found ${count}")
  endif()
endforeach()
string(REGEX REPLACE "[^\n]*${type_marker}[^\n]*\n" "${type_lines}" schema "${schema}")
string(REGEX REPLACE "[^\n]*${field_marker}[^\n]*\n" "${field_lines}" schema "${schema}")

# Rewrite only on change, so that an unchanged schema does not recompile the generated code.
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL schema)
  file(WRITE "${OUTPUT}" "${schema}")
endif()
