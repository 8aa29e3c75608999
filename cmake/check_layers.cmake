# Fails when a folder includes a header of a folder on its own layer or above it.
#
#   cmake -DSOURCE_DIR=<tree> -P cmake/check_layers.cmake
#
# A header belongs to the folder whose include/ directory holds it. A folder may include the
# headers of the folders on the layers below its own, never of a peer or of a higher layer.

# Layer of every folder that holds code, lowest first.
set(layer_common 0)
foreach(folder devinfo stream platform data)
  set(layer_${folder} 1)
endforeach()
# The port library reaches printers through the platform's device helpers.
foreach(folder settings color engine outside/portlib outside/rs)
  set(layer_${folder} 2)
endforeach()
set(layer_command 3)
foreach(folder render ui status)
  set(layer_${folder} 4)
endforeach()
foreach(folder langmon analyze)
  set(layer_${folder} 5)
endforeach()
foreach(folder statmon cups app outside/printer outside/statusd)
  set(layer_${folder} 6)
endforeach()
# The command-line front end drives every part, the CUPS side included.
set(layer_tools 7)
set(checked_folders
    common devinfo stream platform data outside/portlib outside/rs settings color engine command
    render ui
    status langmon analyze statmon cups app tools outside/printer outside/statusd)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: pass -DSOURCE_DIR=<source tree>")
endif()

# Who owns each public header.
foreach(folder IN LISTS checked_folders)
  file(GLOB_RECURSE headers RELATIVE "${SOURCE_DIR}/${folder}/include"
       "${SOURCE_DIR}/${folder}/include/*.h")
  foreach(header IN LISTS headers)
    set(owner_${header} ${folder})
  endforeach()
endforeach()

set(faults "")
foreach(folder IN LISTS checked_folders)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
       "${SOURCE_DIR}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+[\"<]vtx52/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"<]*[\"<]([^\">]+)[\">].*$" "\\1" header "${line}")
      set(owner "${owner_${header}}")
      if(owner STREQUAL "" OR owner STREQUAL folder)
        continue()
      endif()
      if(NOT layer_${owner} LESS layer_${folder})
        file(RELATIVE_PATH where "${SOURCE_DIR}" "${source}")
        string(APPEND faults "\n  ${where}: includes ${header} of ${owner}/ (layer "
               "${layer_${owner}}), but ${folder}/ is on layer ${layer_${folder}}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "A folder includes a header of its own layer or of a higher one:${faults}"
                      "\nMove the shared part down, or the including code up.")
endif()
