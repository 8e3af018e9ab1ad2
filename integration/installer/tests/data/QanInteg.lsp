;=========================================================================
; File:        QanInteg.lsp
;
; NOTE:        Deleting the comments (lines starting with ;) from this
;              file will reduce the time required to load this file.
;
; Description: This file redefines the generic AutoCAD new, open, end and
;              quit commands to use the Tq5 Corvane Integration functions.
;
;              Please refer to the Tq5 Corvane User's Guide for more
;              information about the available integration functions.
;
; Version:     Supports AutoCAD 2000 and later.
;
;=========================================================================

;=========================================================================
;
; Modify the paths below as required
;
; NOTE: Paths must use '/' or '\\':
;
;          "C:/Program Files/ORV/Tq5Corvane/qanac2k.arx"
;
;       or:
;
;          "C:\\Program Files\\ORV\\Tq5Corvane\\qanac2k.arx"
;
;=========================================================================

(defun qaninteg ( / vOldError vCEcho vVersion)

   ; Define error handler.
   (defun qaninteg_Error (vString)
      (if (/= vString "Function cancelled.")
         (princ (strcat "\nERROR: " vString))
      )

      (if vOldError
         (setq *error* vOldError))

      (princ)
   )

   (setq vOldError  *error*)
   (setq *error* qaninteg_Error)

   ; Turn off cmdecho
   (setq vCEcho (getvar "CMDECHO"))


   (setvar "CMDECHO" 0)

   (setq vVersion (getvar "ACADVER"))

   (if (wcmatch vVersion "16*")
      (arxload "/root/opt/qan/bin/QanAc2K4.arx" "\nERROR: Unable to load Tq5 Corvane AutoCAD integration.")
      (if (wcmatch vVersion "15*")
          (arxload "/root/opt/qan/bin/QanAc2K.arx" "\nERROR: Unable to load Tq5 Corvane AutoCAD integration.")
          (princ "\nERROR: Tq5 Corvane supports AutoCAD 2000 - 2004.\nIntegration not loaded.")
      )
   )

   (setvar "CMDECHO" vCEcho)

   ; reset error function
   (setq *error* vOldError)

   ; free memory
   (setq qanintg nil)

   (princ)
)

; The new "defun-q" is not available in versions prior to AutoCAD 2000.
; If it is not defined, define it to be the same as "defun".
(if (not (boundp 'defun-q))
   (setq defun-q defun qandefunq T)
   (setq qandefunq nil)
)

(defun-q qaninit ( )
   ; load qaninteg Function
   (qaninteg)

   ; If AutoVue's AutoCAD redline integration is loaded, be sure to set
   ; AutoVue's 'avOld...' variables to our redirected commands.
   (if (boundp 'c:avmarkups)
      (progn
         (setq avOldNew  c:new)
         (setq avOldOpen c:open)
         (setq avOldEnd  c:end)
         (setq avOldQuit c:quit)
      )
   )

   ; Free memory
   (setq qaninteg  nil)
   (setq qaninit  nil)
   (setq S::STARTUP  nil)

   (princ)
)

; Append startup function to any existing startup functions.
(setq s::startup (append s::startup qaninit))

; Cleanup
(if qandefunq
   (setq defun-q nil qandefunq nil)
)

; AutoVue Integration
;
; If you wish to use the AutoVue integration commands 'AUTOVUE' (launches AutoVue
; with currently loaded AutoCAD file) or 'AVLOAD' (loads last file viewed by
; AutoVue into AutoCAD) uncomment the following '(load ...)' line and correct
; the path to match your installation. Follow the integration instructions in
; '...\av\integrat\acad\readme.wri'. AutoVue integration will automatically
; load when you start AutoCAD. Do not load 'AV.LSP' by entering
; '(load "av.lsp")' at the AutoCAD command prompt. This will interfere with
; Tq5 Corvane's integration.
;
; The AutoVue integration markup commands ("AVMARKUP", "DELMARKUPS") assume
; that the redline files are in an "AVRED" subdirectory. Since Tq5 Corvane copies
; the redline files to the same directory as the viewed document, the AutoVue
; commands will not see the redlines.
;
; Tq5 Corvane's integration with AutoCAD R14 (and later versions) includes custom
; versions of these commands that provide the same functionality: "QANMARKUPS"
; and "QANDELMARKUPS".
;
;(load "c:/program files/av/integrat/acad/av.lsp")

(princ)

