# Each target sees the headers of its own folders and of what it links,
# nothing else. A folder's headers are linked, at their paths from the source
# root, into an include folder of the build tree that is that folder's alone;
# the targets built from the folder get it, and through their links whatever
# links them. The headers a folder keeps to itself (in a detail/ folder, or
# named *_p.h) go into a second one, which only the folder's own targets and
# its tests (tests/<folder>) get. The test hooks a folder offers (headers in a
# testing/ folder) go into a third, which the folder's own targets and every
# test and benchmark get. The tests' headers are one such folder, given to
# every test, and the benchmarks' another.
#
# Includes still name files from the source root: "platform/storage/storage.h"
# is found in the storage layer's folder, build/include/platform.storage/,
# and nowhere else. The globs are checked at every build, so a header added
# or removed takes its place without running CMake by hand.

set(TV_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)
set(TV_PRIVATE_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include-private)
set(TV_TESTING_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include-testing)
set(TV_HEADER_PATTERNS *.h *.hpp *.inc)

# tv_stage(dir files...): `dir` holds a link to each file at its path from the
# source root, and nothing else.
function(tv_stage dir)
  file(MAKE_DIRECTORY ${dir})
  set(wanted "")
  foreach(file ${ARGN})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${file})
    set(link ${dir}/${rel})
    list(APPEND wanted ${link})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
      if(current STREQUAL file)
        continue()
      endif()
      file(REMOVE ${link})
    endif()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${file} ${link} SYMBOLIC)
  endforeach()
  file(GLOB_RECURSE present LIST_DIRECTORIES false ${dir}/*)
  foreach(link ${present})
    if(NOT link IN_LIST wanted)
      file(REMOVE ${link})
    endif()
  endforeach()
endfunction()

# tv_folder_includes(folder public private testing): the include folders of
# `folder` (a path from the source root), made once per run of CMake;
# `private` and `testing` are empty for tests/ and bench/.
function(tv_folder_includes folder public_var private_var testing_var)
  if(folder MATCHES "^(tests|bench)(/|$)")
    set(key ${CMAKE_MATCH_1})
    set(public ${TV_INCLUDE_ROOT}/${key})
    set(private "")
    set(testing "")
  else()
    string(REPLACE "/" "." key ${folder})
    set(public ${TV_INCLUDE_ROOT}/${key})
    set(private ${TV_PRIVATE_INCLUDE_ROOT}/${key})
    set(testing ${TV_TESTING_INCLUDE_ROOT}/${key})
  endif()
  get_property(staged GLOBAL PROPERTY TV_STAGED_${key})
  if(NOT staged)
    set_property(GLOBAL PROPERTY TV_STAGED_${key} TRUE)
    set(own "")
    set(inner "")
    set(hooks "")
    foreach(pattern ${TV_HEADER_PATTERNS})
      if(private)
        list(APPEND own ${PROJECT_SOURCE_DIR}/${folder}/${pattern})
        list(APPEND inner ${PROJECT_SOURCE_DIR}/${folder}/detail/${pattern})
        list(APPEND hooks ${PROJECT_SOURCE_DIR}/${folder}/testing/${pattern})
      else()
        list(APPEND inner ${PROJECT_SOURCE_DIR}/${key}/${pattern})
      endif()
    endforeach()
    if(private)
      file(GLOB own_headers CONFIGURE_DEPENDS ${own})
      file(GLOB_RECURSE inner_headers CONFIGURE_DEPENDS ${inner})
      set(public_headers "")
      set(private_headers ${inner_headers})
      foreach(header ${own_headers})
        if(header MATCHES "_p\\.[^/]+$")
          list(APPEND private_headers ${header})
        else()
          list(APPEND public_headers ${header})
        endif()
      endforeach()
      file(GLOB_RECURSE hook_headers CONFIGURE_DEPENDS ${hooks})
      tv_stage(${public} ${public_headers})
      tv_stage(${private} ${private_headers})
      tv_stage(${testing} ${hook_headers})
      set_property(GLOBAL APPEND PROPERTY TV_TESTING_INCLUDES ${testing})
    else()
      file(GLOB_RECURSE all_headers CONFIGURE_DEPENDS ${inner})
      tv_stage(${public} ${all_headers})
    endif()
  endif()
  set(${public_var} ${public} PARENT_SCOPE)
  set(${private_var} ${private} PARENT_SCOPE)
  set(${testing_var} ${testing} PARENT_SCOPE)
endfunction()

# tv_own_headers(target PUBLIC|PRIVATE): `target` sees the headers of the
# folders its sources are in (PUBLIC: so does whatever links it) and, itself
# alone, what those folders keep to themselves and their test hooks; a test
# or a benchmark sees every folder's test hooks (the tests and the
# benchmarks are configured after every library). Sources the build makes
# are no folder's.
function(tv_own_headers target scope)
  get_target_property(sources ${target} SOURCES)
  get_target_property(base ${target} SOURCE_DIR)
  set(folders "")
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${base})
    string(FIND "${path}" "${PROJECT_BINARY_DIR}/" made)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
    get_filename_component(folder ${rel} DIRECTORY)
    if(made EQUAL 0 OR rel MATCHES "^\\.\\./" OR folder STREQUAL "")
      continue()
    endif()
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(folder ${folders})
    tv_folder_includes(${folder} public private testing)
    target_include_directories(${target} ${scope} ${public})
    if(private)
      target_include_directories(${target} PRIVATE ${private} ${testing})
      set_property(GLOBAL APPEND PROPERTY TV_PRIVATE_OF_${target} ${private})
    else()
      get_property(hooks GLOBAL PROPERTY TV_TESTING_INCLUDES)
      target_include_directories(${target} PRIVATE ${hooks})
    endif()
    set_property(GLOBAL APPEND PROPERTY TV_TARGETS_IN_${folder} ${target})
  endforeach()
endfunction()

# tv_test_headers(target): a test sees, beside the tests' headers and what it
# links, the private headers of the library it tests: the targets of the
# folder its own mirrors (tests/platform/storage/server: platform/storage/server),
# or of the nearest folder above it that has targets.
function(tv_test_headers target)
  tv_own_headers(${target} PRIVATE)
  file(RELATIVE_PATH mirrored ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  while(mirrored AND NOT mirrored MATCHES "^\\.\\.")
    get_property(tested GLOBAL PROPERTY TV_TARGETS_IN_${mirrored})
    if(tested)
      foreach(lib ${tested})
        get_property(private GLOBAL PROPERTY TV_PRIVATE_OF_${lib})
        target_include_directories(${target} PRIVATE ${private})
      endforeach()
      break()
    endif()
    get_filename_component(mirrored ${mirrored} DIRECTORY)
  endwhile()
endfunction()
