# Writes one SVG that shows every status picture with its number: the contact sheet, which the
# build renders to PNG beside the pictures.
#
#   cmake -DPICTURES_DIR=<folder of NNN.svg> -DOUTPUT=<sheet.svg> -P contact_sheet.cmake
if(NOT PICTURES_DIR OR NOT OUTPUT)
  message(FATAL_ERROR "contact_sheet: pass -DPICTURES_DIR=<folder> -DOUTPUT=<file.svg>")
endif()
file(GLOB pictures RELATIVE ${PICTURES_DIR} ${PICTURES_DIR}/*.svg)
list(SORT pictures COMPARE NATURAL)
list(LENGTH pictures count)
set(columns 11)
set(cell_w 88)
set(cell_h 104)
math(EXPR rows "(${count} + ${columns} - 1) / ${columns}")
math(EXPR width "${columns} * ${cell_w}")
math(EXPR height "${rows} * ${cell_h} + 40")
set(body "")
set(index 0)
foreach(name IN LISTS pictures)
  file(READ ${PICTURES_DIR}/${name} picture)
  string(REGEX REPLACE "<\\?xml[^>]*\\?>" "" picture "${picture}")
  math(EXPR column "${index} % ${columns}")
  math(EXPR row "${index} / ${columns}")
  math(EXPR x "${column} * ${cell_w} + 12")
  math(EXPR y "${row} * ${cell_h} + 44")
  math(EXPR label_x "${column} * ${cell_w} + ${cell_w} / 2")
  math(EXPR label_y "${row} * ${cell_h} + 40 + ${cell_h} - 10")
  # Each picture keeps its own viewBox and is scaled into a 64 x 64 place: only the root
  # element's size changes.
  string(FIND "${picture}" ">" root_end)
  string(SUBSTRING "${picture}" 0 ${root_end} root)
  string(SUBSTRING "${picture}" ${root_end} -1 rest)
  string(REGEX REPLACE "width=\"[0-9]+\" height=\"[0-9]+\"" "width=\"64\" height=\"64\"" root
                       "${root}")
  string(REPLACE "<svg " "<svg x=\"${x}\" y=\"${y}\" " root "${root}")
  set(picture "${root}${rest}")
  string(REPLACE ".svg" "" number ${name})
  string(APPEND body "${picture}<text x=\"${label_x}\" y=\"${label_y}\" text-anchor=\"middle\" "
                     "font-family=\"DejaVu Sans, sans-serif\" font-size=\"13\">${number}</text>\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"${width}\" height=\"${height}\">\n"
     "<rect width=\"100%\" height=\"100%\" fill=\"#f4f4f4\"/>\n"
     "<text x=\"12\" y=\"26\" font-family=\"DejaVu Sans, sans-serif\" font-size=\"16\" "
     "font-weight=\"bold\">Status pictures (${count})</text>\n${body}</svg>\n")
