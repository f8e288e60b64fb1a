# The game's data files, drawn by make_assets.py with Debian's Python and
# Pillow into GAME_DATA_DIR: the pictures packed into GP2X_MVQ.sbx by the
# target pack_archive, the files that the game reads through its file
# channels loose beside it. The high-score table "MVQ_ls.lvl" in that folder
# is the player's: no rule writes it, so no rebuild can put the default table
# back over the scores (the game starts from its default table when the file
# is missing). Included by tools/CMakeLists.txt, and by the test that
# rebuilds it in a scratch folder.
set(GAME_DATA_DIR ${CMAKE_BINARY_DIR}/game)
set(GAME_DATA_FILES GP2X_MVQ.sbx MVQ_la.lvl MVQ_lb.lvl MVQ_lc.lvl MVQ_ld.lvl MVQ_le.lvl
                    smalfont.bmp)
list(TRANSFORM GAME_DATA_FILES PREPEND ${GAME_DATA_DIR}/ OUTPUT_VARIABLE game_data_outputs)
add_custom_command(
  OUTPUT ${game_data_outputs}
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/make_assets.py ${GAME_DATA_DIR}
          --pack-with $<TARGET_FILE:pack_archive>
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_assets.py ${CMAKE_CURRENT_LIST_DIR}/glyphs.py
          pack_archive
  COMMENT "Drawing the game's pictures, fonts and levels")
add_custom_target(game_data ALL DEPENDS ${game_data_outputs})
