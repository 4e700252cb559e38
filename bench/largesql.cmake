# Writes LARGE_SQL: the sample course's SQL without its catalogue rows, plus
# ENTRIES generated entries in each of the three categories.
file(STRINGS ${SAMPLE_SQL} lines ENCODING UTF-8)
set(text "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^INSERT INTO files")
    string(APPEND text "${line}\n")
  endif()
endforeach()
foreach(spec "1;Лекция;lectures/lecture" "2;Лабораторная работа;labs/lab" "3;Материал;misc/exam")
  list(GET spec 0 type)
  list(GET spec 1 word)
  list(GET spec 2 file)
  if(type EQUAL 3)
    set(name "'${file}.html'")
  elseif(type EQUAL 1)
    set(name "'${file}' || (1 + i % 5) || '.html'")
  else()
    set(name "'${file}' || (1 + i % 3) || '.html'")
  endif()
  string(APPEND text
    "INSERT INTO files (title, filename, type)\n"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ENTRIES})\n"
    "SELECT '${word} ' || i || '. Тема номер ' || i, ${name}, ${type} FROM n;\n")
endforeach()
file(WRITE ${LARGE_SQL} "${text}")
