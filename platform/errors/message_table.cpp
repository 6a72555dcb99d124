/*
 * Supplies the numbered messages that ErrorReporter::setUp loads into its table. Each entry lists
 * number, level, title, text, buttons and preset answer, in MessageDef's field order. Levels
 * follow the reporter's switch: 1 asks a question, 3 calls the fatal handler unless raised through
 * raiseAsStop, and 5 only informs. Placeholders such as %File, %ErrorText and %Message are filled
 * from the raising thread's error status when the message is shown, so a procedure sets those
 * values before raising.
 */
#include "platform/errors/error_reporter.h"

namespace tv {

// The numbered messages the procedures raise. Level 1 asks (Yes/No, or
// Yes/No/Cancel where a retry can also go back to the form), 5 informs,
// 3 is fatal. Numbers missing here are raised by no procedure.
std::vector<MessageDef> standardMessageTable() {
    using B = MessageBox::Buttons;
    // find returns the first entry with a matching number, so each number appears only once here;
    // numbers run ascending with gaps. Raising a missing number, such as 3, shows "Error número 3"
    // with the caption Error and a warning icon. Message 37 is the only Yes/No/Cancel question and
    // its preset is Cancel, so without a presenter it answers Cancel. The level-3 entries 12, 26
    // and 29 call the fatal handler after showing, unless raised through raiseAsStop.
    return {
        {1, 5, "Error de Retribución",
         "Error: (%ErrorText) al intentar acceder al registro de tabla %File .  Regresando a ventana previa.", B::Ok,
         Answer::Ok},
        {2, 5, "Acceso Denegado", "No pudo obtener acceso de escritura en Tabla %File", B::Ok, Answer::Ok},
        {4, 5, "Error en Agregar", "Un error fue experimentado durante la creación del registro. Error: %ErrorText.",
         B::Ok, Answer::Ok},
        {5, 1, "¿Agregar nuevo registro?", "Registro no encontrado, ¿desea agregar una nuevo?", B::YesNo, Answer::Yes},
        {7, 5, "Registro no fue Actualizado", "El registro puede haber sido fue modificado por otra estación.", B::Ok,
         Answer::Ok},
        {8, 5, "Registro no Actualizado",
         "Este registro fue modificado por otra estación. Los cambios serán mostrados ahora. Use el botón Ditto or Ctrl+' para restaurar sus cambios.",
         B::Ok, Answer::Ok},
        {10, 1, "Cambios no seran Realizados!", "¿Desea Ud.cancelar?", B::YesNo, Answer::Yes},
        {11, 1, "Confirmar Borrado", "¿ Está seguro que desea eliminar el registro seleccionado?", B::YesNo,
         Answer::Yes},
        {12, 3, "Error en creación de Tabla", "Error: (%ErrorText) creando %File.", B::Ok, Answer::Ok},
        {13, 5, "Registro no fue Borrado", "Un error (%ErrorText) fue experimentado al borrar del Archivo %File .",
         B::Ok, Answer::Ok},
        {14, 5, "Pedido Inválido", "Esta Ficha no puede ser usada para Borrar un registro", B::Ok, Answer::Ok},
        {15, 5, "Error Clave Duplicada", "Agregar este registro crea una clave duplicada para la clave: %Message",
         B::Ok, Answer::Ok},
        {24, 5, "Transacción Cancelada", "Error: (%ErrorText) al intentar enmarcar una transacción sobre tabla %File.",
         B::Ok, Answer::Ok},
        {25, 5, "No hay Registros", "No se encontraron registros disponibles para procesar.", B::Ok, Answer::Ok},
        {26, 3, "Error de Acceso", "Archivo (%File) no pudo ser abierto.  Error: %ErrorText.", B::Ok, Answer::Ok},
        {28, 5, "Registro no fue Actualizado",
         "Un error (%ErrorText) fue experimentado al realizar cambioses to the %File file.", B::Ok, Answer::Ok},
        {29, 3, "Clave no fue reconstruida", "Error: (%ErrorText) reparando clave para tabla: %File.", B::Ok,
         Answer::Ok},
        {30, 5, "Clave Inválida", "%File : Clave inválida. Clave debe ser reconstruida.", B::Ok, Answer::Ok},
        {31, 5, "Registro NO leido", "Un registro bloqueado por otra terminal fue encontrado al leer de tabla %File .",
         B::Ok, Answer::Ok},
        {33, 5, "Error de Integridad Referencial (Borrado)",
         "Este registro esta siendo referenciado desde la tabla %File. Este registro no puede ser eliminado mientras exista esta referencia.",
         B::Ok, Answer::Ok},
        {35, 1, "Error AutoNumeración",
         "Los intentos para numerar automaticamente han fallado. Error: %ErrorText. ¿ Intentar nuevamente?", B::YesNo,
         Answer::Yes},
        {36, 1, "Error en Borrar Registro",
         "Un error fue experimentado al borrar el registro. ¿Desea intentar borrar nuevamente?", B::YesNo, Answer::Yes},
        {37, 1, "Error al Actualizar",
         "Un error se ha producido al grabar el registro. ¿Desea intentar grabarlo nuevamente?", B::YesNoCancel,
         Answer::Cancel},
        {41, 5, "Pedido Inválido", "Esta Ficha no puede ser usada para Actualizar un registro", B::Ok, Answer::Ok},
        {43, 5, "Error al Abrir Vista",
         "Error: (%ErrorText) al intentar abrir la vista (VIEW) actual. Filtros y Rangos serán ignorados.", B::Ok,
         Answer::Ok},
    };
}

}  // namespace tv
