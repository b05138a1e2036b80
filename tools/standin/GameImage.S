/* The stand-in game's own image: the planted game code at its offsets from the
   image base (this section is placed at base + 0x1000), and the uninitialised
   area where the game's variables live (base + 0x2000000 up to
   StandIn::kVariablesEnd, base + 0x3400000). */
        .section .game,"xr"
        .incbin GAME_IMAGE_BIN

        .section .gvars,"bw"
        .space 0x1400000
