# Social schema kivo_soc: completes kivo_soc.proto with its envelope KvSoc, generated from
# soc_envelope.tsv at build time, writes the schema's descriptor set and builds its audit test.
#
# Included by protocols/CMakeLists.txt before it compiles the schemas. The generated schema goes to
# KIVO_SOC_GEN_DIR (the current binary folder unless set before the include). Afterwards:
#   KIVO_SOC_PROTO           the generated kivo_soc.proto: the file to hand to protoc (KIVO_SOC_GEN_DIR
#                            as its proto path) in place of the source kivo_soc.proto, which lacks the
#                            envelope
#   KIVO_SOC_DESCRIPTOR_SET  the descriptor set of that file, read by the audit test
# and the test target kivo_protocols_soc_audit_test, the only one that links the full protobuf runtime.

if(NOT TARGET protobuf::protoc OR NOT TARGET protobuf::libprotobuf)
  find_package(Protobuf REQUIRED)
endif()

if(NOT DEFINED KIVO_SOC_GEN_DIR)
  set(KIVO_SOC_GEN_DIR ${CMAKE_CURRENT_BINARY_DIR})
endif()
set(KIVO_SOC_PROTO ${KIVO_SOC_GEN_DIR}/kivo_soc.proto)
set(KIVO_SOC_DESCRIPTOR_SET ${KIVO_SOC_GEN_DIR}/kivo_soc.desc)
file(MAKE_DIRECTORY ${KIVO_SOC_GEN_DIR})

add_custom_command(
  OUTPUT ${KIVO_SOC_PROTO}
  COMMAND ${CMAKE_COMMAND}
          -DSCHEMA=${CMAKE_CURRENT_SOURCE_DIR}/kivo_soc.proto
          -DTABLE=${CMAKE_CURRENT_SOURCE_DIR}/soc_envelope.tsv
          -DOUTPUT=${KIVO_SOC_PROTO}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/soc_envelope_gen.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/kivo_soc.proto
          ${CMAKE_CURRENT_SOURCE_DIR}/soc_envelope.tsv
          ${CMAKE_CURRENT_SOURCE_DIR}/soc_envelope_gen.cmake
  COMMENT "Generating the social envelope into kivo_soc.proto"
  VERBATIM)

add_custom_command(
  OUTPUT ${KIVO_SOC_DESCRIPTOR_SET}
  COMMAND protobuf::protoc --proto_path=${KIVO_SOC_GEN_DIR} --descriptor_set_out=${KIVO_SOC_DESCRIPTOR_SET}
          ${KIVO_SOC_PROTO}
  DEPENDS ${KIVO_SOC_PROTO} protobuf::protoc
  COMMENT "Writing the descriptor set of kivo_soc.proto"
  VERBATIM)
add_custom_target(kivo_soc_descriptor_set DEPENDS ${KIVO_SOC_DESCRIPTOR_SET})

# The audit reads the compiled schema through descriptors, which the lite runtime lacks; it links
# nothing of kivo_protocols.
kivo_add_test(kivo_protocols_soc_audit_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audit/soc_audit_test.cpp
  DEPS protobuf::libprotobuf)
add_dependencies(kivo_protocols_soc_audit_test kivo_soc_descriptor_set)
target_compile_definitions(kivo_protocols_soc_audit_test PRIVATE
  KIVO_SOC_DESCRIPTOR_SET="${KIVO_SOC_DESCRIPTOR_SET}"
  KIVO_SOC_AUDIT_DIR="${CMAKE_CURRENT_SOURCE_DIR}/audit")
